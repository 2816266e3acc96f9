// Connected drives: provider settings, accounts, consents, mounts, selected drives and their
// state, notification channels, the entry cache and stamps: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/core/store/records/connector_records.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

class ConnectorStore {
 public:
  virtual ~ConnectorStore() = default;

  // ---- Providers, accounts, consents and mounts ----
  [[nodiscard]] virtual StoreResult<std::optional<ConnectorProviderRecord>> get_connector_provider(
      const std::string& organisation_id, Provider provider) = 0;
  // In no defined order.
  [[nodiscard]] virtual StoreResult<std::vector<ConnectorProviderRecord>> list_connector_providers(
      const std::string& organisation_id) = 0;
  [[nodiscard]] virtual StoreResult<void> put_connector_provider(const ConnectorProviderRecord& record,
                                                                 std::span<const OutboxEvent> events) = 0;
  // By account id, then provider.
  [[nodiscard]] virtual StoreResult<std::vector<ConnectorAccountRecord>> list_connector_accounts(
      const std::string& holder_id) = 0;
  // The events are appended whether or not an account went.
  [[nodiscard]] virtual StoreResult<void> delete_connector_account(const std::string& holder_id,
                                                                   const std::string& account_id, Provider provider,
                                                                   std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<void> put_connector_consent(const ConnectorConsentRecord& record) = 0;
  // A consent is usable once: it is removed, and answered only while unexpired.
  [[nodiscard]] virtual StoreResult<std::optional<ConnectorConsentRecord>> take_connector_consent(
      const std::string& state_hash) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<ConnectorMountRecord>> get_mount(const std::string& organisation_id,
                                                                                   const std::string& id) = 0;
  // By mount id.
  [[nodiscard]] virtual StoreResult<std::vector<ConnectorMountRecord>> list_mounts(
      const std::string& organisation_id) = 0;
  [[nodiscard]] virtual StoreResult<void> put_mount(const ConnectorMountRecord& record,
                                                    std::span<const OutboxEvent> events) = 0;
  // The events are appended whether or not a mount went.
  [[nodiscard]] virtual StoreResult<void> delete_mount(const std::string& organisation_id, const std::string& id,
                                                       std::span<const OutboxEvent> events) = 0;

  // ---- Drives and drive states ----
  // By drive id.
  [[nodiscard]] virtual StoreResult<std::vector<ConnectorDriveRecord>> list_drives(const std::string& organisation_id,
                                                                                   Provider provider) = 0;
  [[nodiscard]] virtual StoreResult<void> put_drive(const ConnectorDriveRecord& record,
                                                    std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_drive(const std::string& organisation_id, Provider provider,
                                                       const std::string& drive_id,
                                                       std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<ConnectorDriveRecord>> get_drive(const std::string& organisation_id,
                                                                                   Provider provider,
                                                                                   const std::string& drive_id) = 0;
  // True when inserted; a taken key changes nothing.
  [[nodiscard]] virtual StoreResult<bool> insert_drive_if_absent(const ConnectorDriveRecord& record) = 0;
  // Compare-and-swap on the whole record: true when the stored record equalled `expected` and was
  // replaced (or, without a replacement, removed).
  [[nodiscard]] virtual StoreResult<bool> replace_drive_if_unchanged(
      const ConnectorDriveRecord& expected, const std::optional<ConnectorDriveRecord>& replacement) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<ConnectorDriveState>> get_drive_state(
      const std::string& organisation_id, Provider provider, const std::string& drive_id) = 0;
  // Of every organisation, in key order.
  [[nodiscard]] virtual StoreResult<std::vector<ConnectorDriveState>> list_drive_states() = 0;
  [[nodiscard]] virtual StoreResult<void> put_drive_state(const ConnectorDriveState& record) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_drive_state(const std::string& organisation_id, Provider provider,
                                                             const std::string& drive_id) = 0;

  // ---- Channels, the entry cache and stamps ----
  [[nodiscard]] virtual StoreResult<void> put_notification_channel(const ConnectorChannelRecord& record) = 0;
  // None once expired (the channel stays stored).
  [[nodiscard]] virtual StoreResult<std::optional<ConnectorChannelRecord>> get_notification_channel(
      const std::string& id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<ConnectorCachedEntry>> get_cached_entry(
      const std::string& organisation_id, const std::string& scope_key, const std::string& entry_key) = 0;
  [[nodiscard]] virtual StoreResult<void> put_cached_entry(const ConnectorCachedEntry& entry) = 0;
  // The scope's unexpired entries by entry key.
  [[nodiscard]] virtual StoreResult<std::vector<ConnectorCachedEntry>> list_cached_entries(
      const std::string& organisation_id, const std::string& scope_key) = 0;
  // The organisation's distinct scope keys, expired entries included.
  [[nodiscard]] virtual StoreResult<std::vector<std::string>> list_cached_scopes(
      const std::string& organisation_id) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_cached_entries(const std::string& organisation_id,
                                                                const std::string& scope_key) = 0;
  [[nodiscard]] virtual StoreResult<void> put_cache_day(const ConnectorCacheDay& record) = 0;
  // The day's records by blob key.
  [[nodiscard]] virtual StoreResult<std::vector<ConnectorCacheDay>> list_cache_days(
      std::chrono::year_month_day day) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_cache_day(std::chrono::year_month_day day,
                                                           const std::string& blob_key) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<ConnectorStampRecord>> get_connector_stamp(
      const std::string& key) = 0;
  [[nodiscard]] virtual StoreResult<void> put_connector_stamp(const ConnectorStampRecord& record) = 0;
};

}  // namespace ruk::store
