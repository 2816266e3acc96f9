// Who of a space's members is around: the guard of the presence endpoints (presence belongs to the
// conversations-with-people features and never reaches API keys) and the space's presence list,
// computed from one read of the organisation's presence and reused for a while through the
// presence-list cache. Safe from any thread; holds no lock across a store call.
#pragma once

#include <string>
#include <vector>

#include "ruk/core/domain/presence.hpp"
#include "ruk/core/domain/space_services.hpp"

namespace ruk::domain {

// 404 "conversation people not found" while the features are closed (none counts as closed), then
// 403 "insufficient_scope" for a caller authenticated by an API key.
[[nodiscard]] SpaceResult<void> require_people_features(const SpaceServices& services, bool by_api_key);

// The members who are around, in ascending user id order: do not disturb wins over hiding and
// over what the clients report; hidden and offline members are left out, and so are service
// identities. The caller has checked that the person asking is a member of the space.
[[nodiscard]] SpaceResult<std::vector<MemberPresence>> space_presence_list(const SpaceServices& services,
                                                                           const std::string& organisation_id,
                                                                           const std::string& workspace_id);

}  // namespace ruk::domain
