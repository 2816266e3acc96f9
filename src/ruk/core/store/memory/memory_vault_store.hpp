// The memory store's vault records: organisations' data keys (the first writer of a version wins,
// never replaced), connection secrets under compare-and-set on their revision, app secrets whose
// delete compares the stamp the caller read, and expiring token records. Safe from any thread (the
// store's mutex).
#pragma once

#include <memory>

#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/vault_store.hpp"

namespace ruk::store::memory {

struct VaultState;

class MemoryVaultStore final : public VaultStore {
 public:
  explicit MemoryVaultStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<std::optional<DataKeyRecord>> get_data_key(const std::string& organisation_id) override;
  StoreResult<DataKeyRecord> put_data_key(const DataKeyRecord& record) override;
  StoreResult<std::vector<ConnectionSecretRecord>> list_connection_secrets(const std::string& organisation_id,
                                                                           const std::string& workspace_id) override;
  StoreResult<std::optional<ConnectionSecretRecord>> get_connection_secret(const std::string& organisation_id,
                                                                           const std::string& workspace_id,
                                                                           const std::string& name) override;
  StoreResult<bool> put_connection_secret(const ConnectionSecretRecord& record,
                                          const std::optional<ConnectionSecretRecord>& expected,
                                          std::span<const OutboxEvent> events) override;
  StoreResult<bool> delete_connection_secret(const ConnectionSecretRecord& record,
                                             std::span<const OutboxEvent> events) override;
  StoreResult<void> touch_connection_secret(const std::string& organisation_id, const std::string& workspace_id,
                                            const std::string& name, Instant at) override;
  StoreResult<std::vector<AppSecretRecord>> list_app_secrets(const std::string& organisation_id,
                                                             const std::string& workspace_id) override;
  StoreResult<std::optional<AppSecretRecord>> get_app_secret(const std::string& organisation_id,
                                                             const std::string& workspace_id,
                                                             const std::string& app_id, const std::string& name,
                                                             const std::string& holder_id) override;
  StoreResult<void> put_app_secret(const AppSecretRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<bool> delete_app_secret(const AppSecretRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<void> put_oauth_token(const OAuthTokenRecord& record) override;
  StoreResult<std::optional<OAuthTokenRecord>> get_oauth_token(const std::string& id) override;
  StoreResult<void> delete_oauth_token(const std::string& id) override;

 private:
  Area<VaultState> state_;
};

}  // namespace ruk::store::memory
