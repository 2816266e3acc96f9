// The memory store's connected drives: providers, accounts, once-usable consents, mounts, drives
// under compare-and-swap, drive states, channels and the entry cache read with expiry, the cache's
// day index and stamps. Safe from any thread (the store's mutex).
#pragma once

#include <memory>

#include "ruk/core/store/connector_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"

namespace ruk::store::memory {

struct ConnectorState;

class MemoryConnectorStore final : public ConnectorStore {
 public:
  explicit MemoryConnectorStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<std::optional<ConnectorProviderRecord>> get_connector_provider(const std::string& organisation_id,
                                                                             Provider provider) override;
  StoreResult<std::vector<ConnectorProviderRecord>> list_connector_providers(
      const std::string& organisation_id) override;
  StoreResult<void> put_connector_provider(const ConnectorProviderRecord& record,
                                           std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<ConnectorAccountRecord>> list_connector_accounts(const std::string& holder_id) override;
  StoreResult<void> delete_connector_account(const std::string& holder_id, const std::string& account_id,
                                             Provider provider, std::span<const OutboxEvent> events) override;
  StoreResult<void> put_connector_consent(const ConnectorConsentRecord& record) override;
  StoreResult<std::optional<ConnectorConsentRecord>> take_connector_consent(const std::string& state_hash) override;
  StoreResult<std::optional<ConnectorMountRecord>> get_mount(const std::string& organisation_id,
                                                             const std::string& id) override;
  StoreResult<std::vector<ConnectorMountRecord>> list_mounts(const std::string& organisation_id) override;
  StoreResult<void> put_mount(const ConnectorMountRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<void> delete_mount(const std::string& organisation_id, const std::string& id,
                                 std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<ConnectorDriveRecord>> list_drives(const std::string& organisation_id,
                                                             Provider provider) override;
  StoreResult<void> put_drive(const ConnectorDriveRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<void> delete_drive(const std::string& organisation_id, Provider provider, const std::string& drive_id,
                                 std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<ConnectorDriveRecord>> get_drive(const std::string& organisation_id, Provider provider,
                                                             const std::string& drive_id) override;
  StoreResult<bool> insert_drive_if_absent(const ConnectorDriveRecord& record) override;
  StoreResult<bool> replace_drive_if_unchanged(const ConnectorDriveRecord& expected,
                                               const std::optional<ConnectorDriveRecord>& replacement) override;
  StoreResult<std::optional<ConnectorDriveState>> get_drive_state(const std::string& organisation_id, Provider provider,
                                                                  const std::string& drive_id) override;
  StoreResult<std::vector<ConnectorDriveState>> list_drive_states() override;
  StoreResult<void> put_drive_state(const ConnectorDriveState& record) override;
  StoreResult<void> delete_drive_state(const std::string& organisation_id, Provider provider,
                                       const std::string& drive_id) override;
  StoreResult<void> put_notification_channel(const ConnectorChannelRecord& record) override;
  StoreResult<std::optional<ConnectorChannelRecord>> get_notification_channel(const std::string& id) override;
  StoreResult<std::optional<ConnectorCachedEntry>> get_cached_entry(const std::string& organisation_id,
                                                                    const std::string& scope_key,
                                                                    const std::string& entry_key) override;
  StoreResult<void> put_cached_entry(const ConnectorCachedEntry& entry) override;
  StoreResult<std::vector<ConnectorCachedEntry>> list_cached_entries(const std::string& organisation_id,
                                                                     const std::string& scope_key) override;
  StoreResult<std::vector<std::string>> list_cached_scopes(const std::string& organisation_id) override;
  StoreResult<void> delete_cached_entries(const std::string& organisation_id, const std::string& scope_key) override;
  StoreResult<void> put_cache_day(const ConnectorCacheDay& record) override;
  StoreResult<std::vector<ConnectorCacheDay>> list_cache_days(std::chrono::year_month_day day) override;
  StoreResult<void> delete_cache_day(std::chrono::year_month_day day, const std::string& blob_key) override;
  StoreResult<std::optional<ConnectorStampRecord>> get_connector_stamp(const std::string& key) override;
  StoreResult<void> put_connector_stamp(const ConnectorStampRecord& record) override;

 private:
  Area<ConnectorState> state_;
};

}  // namespace ruk::store::memory
