// Renaming people, changing their organisation role and moving them between active and
// deactivated: one operation with the owner-only rules, the protection of the last active owner,
// SCIM (names and statuses SCIM provides can't change here), step-up for sensitive changes, and
// the follow-ups of a deactivation or reactivation at the identity provider, in the chat
// integrations and in the person's sessions (ended right after the write). Safe from any thread.
#pragma once

#include <optional>
#include <string>

#include "ruk/core/domain/caller.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/domain/user_views.hpp"

namespace ruk::domain {

// The fields of updateUser; an absent field is not changed. deactivateUser passes only
// `status` deactivated.
struct UserChange {
  std::optional<std::string> display_name = {};
  std::optional<store::Role> role = {};
  std::optional<store::UserStatus> status = {};
};

// updateUser and deactivateUser: an administrator of the organisation, then change_user.
[[nodiscard]] SpaceResult<UserView> change_user_as_admin(const SpaceServices& services, const Caller& caller,
                                                         const std::string& organisation_id,
                                                         const std::string& user_id, const UserChange& change);

// Answers the person's view as stored (unchanged, with nothing written, when nothing changes).
[[nodiscard]] SpaceResult<UserView> change_user(const SpaceServices& services, const Caller& caller,
                                                const std::string& organisation_id, const std::string& user_id,
                                                const UserChange& change);

// Disables or re-enables the person's identity at the provider when it manages users (re-enabling
// is followed by the provider's follow-up); an identity the provider doesn't know counts as done.
[[nodiscard]] SpaceResult<void> set_identity_enabled(const SpaceServices& services, const store::UserRecord& user,
                                                     bool enabled);

}  // namespace ruk::domain
