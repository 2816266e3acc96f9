// Data keys, connection and app secrets, OAuth tokens: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/data_key_store.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/vault_records.hpp"
#include "ruk/core/store/store_error.hpp"
#include "ruk/core/store/unsupported.hpp"

namespace ruk::store {

// The data-key operations are what the vault needs (first writer of a version wins). A store that
// keeps only data keys answers the others as not supported.
class VaultStore : public DataKeyStore {
 public:
  ~VaultStore() override = default;

  // ---- Connection secrets ----
  // By name.
  [[nodiscard]] virtual StoreResult<std::vector<ConnectionSecretRecord>> list_connection_secrets(
      const std::string& /*organisation_id*/, const std::string& /*workspace_id*/) {
    return fail(unsupported_operation("list_connection_secrets"));
  }
  [[nodiscard]] virtual StoreResult<std::optional<ConnectionSecretRecord>> get_connection_secret(
      const std::string& /*organisation_id*/, const std::string& /*workspace_id*/, const std::string& /*name*/) {
    return fail(unsupported_operation("get_connection_secret"));
  }
  // True when written: a first value with nothing expected, or a value whose stored revision is the
  // expected record's. Everything else is refused.
  [[nodiscard]] virtual StoreResult<bool> put_connection_secret(
      const ConnectionSecretRecord& /*record*/, const std::optional<ConnectionSecretRecord>& /*expected*/,
      std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("put_connection_secret"));
  }
  // True when removed: the stored revision is the given record's.
  [[nodiscard]] virtual StoreResult<bool> delete_connection_secret(const ConnectionSecretRecord& /*record*/,
                                                                   std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("delete_connection_secret"));
  }
  [[nodiscard]] virtual StoreResult<void> touch_connection_secret(const std::string& /*organisation_id*/,
                                                                  const std::string& /*workspace_id*/,
                                                                  const std::string& /*name*/, Instant /*at*/) {
    return fail(unsupported_operation("touch_connection_secret"));
  }

  // ---- App secrets ----
  // By app, then name, then holder.
  [[nodiscard]] virtual StoreResult<std::vector<AppSecretRecord>> list_app_secrets(
      const std::string& /*organisation_id*/, const std::string& /*workspace_id*/) {
    return fail(unsupported_operation("list_app_secrets"));
  }
  [[nodiscard]] virtual StoreResult<std::optional<AppSecretRecord>> get_app_secret(
      const std::string& /*organisation_id*/, const std::string& /*workspace_id*/, const std::string& /*app_id*/,
      const std::string& /*name*/, const std::string& /*holder_id*/) {
    return fail(unsupported_operation("get_app_secret"));
  }
  [[nodiscard]] virtual StoreResult<void> put_app_secret(const AppSecretRecord& /*record*/,
                                                         std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("put_app_secret"));
  }
  // True when removed (or nothing was stored and no stamp was read); false when the stamps differ.
  [[nodiscard]] virtual StoreResult<bool> delete_app_secret(const AppSecretRecord& /*record*/,
                                                            std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("delete_app_secret"));
  }

  // ---- Token records ----
  [[nodiscard]] virtual StoreResult<void> put_oauth_token(const OAuthTokenRecord& /*record*/) {
    return fail(unsupported_operation("put_oauth_token"));
  }
  // None from its expiry on (the record stays until deleted).
  [[nodiscard]] virtual StoreResult<std::optional<OAuthTokenRecord>> get_oauth_token(const std::string& /*id*/) {
    return fail(unsupported_operation("get_oauth_token"));
  }
  [[nodiscard]] virtual StoreResult<void> delete_oauth_token(const std::string& /*id*/) {
    return fail(unsupported_operation("delete_oauth_token"));
  }
};

}  // namespace ruk::store
