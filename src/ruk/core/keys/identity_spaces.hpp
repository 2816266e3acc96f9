// The spaces a service identity belongs to when an administrator sets them by hand: listing them,
// giving or changing a role, removing one, and leaving them all when the identity is deleted.
// Each change is stored with its "service_identity.workspace_access_changed" event.
// Safe from any thread; no lock is held across store calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/keys/keys_error.hpp"
#include "ruk/core/store/records/service_identity_record.hpp"
#include "ruk/core/store/records/workspace_member_record.hpp"

namespace ruk::store {
class ServiceIdentityStore;
class WorkspaceStore;
}  // namespace ruk::store

namespace ruk::keys {

struct IdentitySpace {
  std::string workspace_id;
  std::string workspace_name;
  store::WorkspaceRole role = store::WorkspaceRole::kViewer;
  Instant joined_at;
};

struct IdentitySpaceStores {
  store::ServiceIdentityStore& identities;
  store::WorkspaceStore& spaces;
  const Clock& clock = system_clock();
};

// The identity's spaces that exist and are not being deleted, sorted stably by name.
[[nodiscard]] Result<std::vector<IdentitySpace>, KeysError> list_identity_spaces(const IdentitySpaceStores& stores,
                                                                               const std::string& organisation_id,
                                                                               const std::string& identity_id);

// Gives the identity `role` in the space; the same role again changes nothing. Refuses an identity
// that a space or an app link manages, and a space that is gone or being deleted.
[[nodiscard]] Result<IdentitySpace, KeysError> set_identity_space(const IdentitySpaceStores& stores,
                                                                 std::string_view actor_user_id,
                                                                 const std::string& organisation_id,
                                                                 const std::string& identity_id,
                                                                 const std::string& space_id, store::WorkspaceRole role);

[[nodiscard]] Result<void, KeysError> remove_identity_space(const IdentitySpaceStores& stores,
                                                           std::string_view actor_user_id,
                                                           const std::string& organisation_id,
                                                           const std::string& identity_id,
                                                           const std::string& space_id);

// Removes every membership of the identity, each with its event (the deletion's last step).
[[nodiscard]] store::StoreResult<void> leave_identity_spaces(store::WorkspaceStore& spaces,
                                                            const store::ServiceIdentityRecord& identity,
                                                            std::string_view actor_user_id,
                                                            const Clock& clock = system_clock());

}  // namespace ruk::keys
