// Service identities and their keys against the store: creation under the caps (counted in the
// same store write as the insert), rotation that keeps a key revoked meanwhile revoked,
// revocation, updates and deletion, each change stored with its event.
// Safe from any thread; no lock is held across store calls.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/keys/keys_error.hpp"
#include "ruk/core/keys/service_identities.hpp"
#include "ruk/core/store/service_identity_store.hpp"

namespace ruk::keys {

// The identity of the path: none, a tombstone or "scim" answer 404 "service identity not found".
[[nodiscard]] Result<ServiceIdentityRecord, KeysError> require_service_identity(store::ServiceIdentityStore& store,
                                                                               const std::string& organisation_id,
                                                                               const std::string& identity_id);
// A key of that identity in that organisation, or 404 "API key not found".
[[nodiscard]] Result<ApiKeyRecord, KeysError> require_api_key(store::ServiceIdentityStore& store,
                                                             const std::string& organisation_id,
                                                             const std::string& identity_id,
                                                             const std::string& key_id);

// Every change below reads the time from `clock`; callers hand in their area's clock.
[[nodiscard]] Result<ServiceIdentityRecord, KeysError> create_service_identity(
    store::ServiceIdentityStore& store, std::string_view actor_user_id, const std::string& organisation_id,
    std::string_view name, const std::optional<std::string>& description, const Clock& clock = system_clock());

struct CreateApiKey {
  std::string name;
  std::vector<ApiScope> scopes;
  std::optional<Instant> expires_at;
};

[[nodiscard]] Result<MintedApiKey, KeysError> create_api_key(store::ServiceIdentityStore& store,
                                                            std::string_view actor_user_id,
                                                            const ServiceIdentityRecord& identity,
                                                            const CreateApiKey& request,
                                                            const Clock& clock = system_clock());

struct RotateApiKey {
  std::optional<std::uint64_t> overlap_seconds;
  std::optional<Instant> expires_at;
};

[[nodiscard]] Result<MintedApiKey, KeysError> rotate_api_key(store::ServiceIdentityStore& store,
                                                            std::string_view actor_user_id,
                                                            const ServiceIdentityRecord& identity,
                                                            const std::string& key_id, const RotateApiKey& request,
                                                            const Clock& clock = system_clock());

[[nodiscard]] Result<void, KeysError> revoke_api_key(store::ServiceIdentityStore& store, std::string_view actor_user_id,
                                                    const std::string& organisation_id, const std::string& identity_id,
                                                    const std::string& key_id, const Clock& clock = system_clock());

// Keys newest first.
[[nodiscard]] Result<std::vector<ApiKeyRecord>, KeysError> list_api_keys(store::ServiceIdentityStore& store,
                                                                        const std::string& organisation_id,
                                                                        const std::string& identity_id);

// Stores an effective change with its event; `on_disabled` runs after an active identity was
// disabled (the cancellation of its work), its outcome unreported.
[[nodiscard]] Result<ServiceIdentityRecord, KeysError> update_service_identity(
    store::ServiceIdentityStore& store, std::string_view actor_user_id, const std::string& organisation_id,
    const std::string& identity_id, const UpdateServiceIdentity& request,
    const std::function<void(const ServiceIdentityRecord&)>& on_disabled = {}, const Clock& clock = system_clock());

// What deletion needs of other areas.
struct DeletionHooks {
  // Flow triggers that run as the identity (asked only for a space's own identity).
  std::function<store::StoreResult<std::int64_t>(const ServiceIdentityRecord&)> triggers_running_as;
  // Cancels the identity's unfinished work; best effort.
  std::function<void(const ServiceIdentityRecord&)> cancel_work;
  // Removes the identity's space memberships, each with its access-changed event.
  std::function<store::StoreResult<void>(const ServiceIdentityRecord&, std::string_view actor_user_id)> leave_spaces;
};

[[nodiscard]] Result<void, KeysError> delete_service_identity(store::ServiceIdentityStore& store,
                                                             std::string_view actor_user_id,
                                                             const std::string& organisation_id,
                                                             const std::string& identity_id,
                                                             const DeletionHooks& hooks,
                                                             const Clock& clock = system_clock());

}  // namespace ruk::keys
