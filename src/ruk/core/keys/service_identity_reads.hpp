// What administrators and keys read about service identities: the organisation's identities with
// the names they show, one identity's shown name, what an identity did, and the key that calls.
// Safe from any thread; reads only.
#pragma once

#include <string>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/core/keys/identity_activity.hpp"
#include "ruk/core/keys/keys_error.hpp"
#include "ruk/core/keys/service_identities.hpp"

namespace ruk::store {
class AuditStore;
class ServiceIdentityStore;
class WorkspaceStore;
}  // namespace ruk::store

namespace ruk::keys {

// The identities an administrator sees, with their shown names (list_visible_identities).
[[nodiscard]] Result<std::vector<ListedIdentity>, store::StoreError> list_service_identities(
    store::ServiceIdentityStore& identities, store::WorkspaceStore& spaces, const std::string& organisation_id);

// The name shown for an identity: a space's own identity shows its space's current name.
[[nodiscard]] Result<std::string, store::StoreError> shown_identity_name(store::WorkspaceStore& spaces,
                                                                        const ServiceIdentityRecord& identity);

// The newest activity entries of any identity ever stored under the id, tombstones included.
[[nodiscard]] Result<std::vector<ServiceIdentityActivity>, KeysError> service_identity_activity(
    store::ServiceIdentityStore& identities, store::AuditStore& audit, const std::string& organisation_id,
    const std::string& identity_id);

// The key behind an authenticated request (by its id); none when it vanished meanwhile.
[[nodiscard]] Result<std::optional<ApiKeyRecord>, store::StoreError> calling_api_key(
    store::ServiceIdentityStore& identities, const std::string& key_id);

}  // namespace ruk::keys
