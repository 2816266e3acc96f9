// Authenticating a presented API key against the store: its text, its stored hash (compared in
// constant time), its expiry, the identity it acts for, and the record of its use at most once a
// minute. Safe from any thread; reads repeat transient store failures briefly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/service_identity_store.hpp"
#include "ruk/core/store/transient_retry.hpp"

namespace ruk::keys {

using store::RetryClock;

enum class KeyRejection {
  malformed,          // "this API key is malformed"
  not_valid,          // "this API key is not valid"
  expired,            // "this API key has expired"
  identity_disabled,  // "this API key's service identity is disabled"
};

[[nodiscard]] std::string_view key_rejection_message(KeyRejection rejection);

using KeyAuthError = std::variant<KeyRejection, store::StoreError>;

// Steps from the text to a live key record: layout and checksum, the stored record, the hash
// and the expiry (at or before `now` is expired).
[[nodiscard]] Result<store::ApiKeyRecord, KeyAuthError> verify_api_key(store::ServiceIdentityStore& store,
                                                                      std::string_view key_text, Instant now,
                                                                      const RetryClock& retry = {});

enum class IdentityRejection { missing, disabled };
using IdentityLookupError = std::variant<IdentityRejection, store::StoreError>;

// The active identity a key or a stored actor acts as: missing answers 401, disabled or deleted 403.
[[nodiscard]] Result<store::ServiceIdentityRecord, IdentityLookupError> load_active_identity(
    store::ServiceIdentityStore& store, const std::string& organisation_id, const std::string& identity_id,
    const RetryClock& retry = {});

// Whether a use at `now` must be recorded: never recorded, or 60 seconds or more ago.
[[nodiscard]] bool key_use_due(const store::ApiKeyRecord& key, Instant now);

// Records the use with its "api_key.used" event, built in the key's own event context; a failed
// write is ignored.
void record_key_use(store::ServiceIdentityStore& store, const store::ApiKeyRecord& key,
                    const std::optional<std::string>& share_link_id, Instant now,
                    const std::optional<std::string>& client_address);

}  // namespace ruk::keys
