#include "ruk/core/store/memory/memory_connector_store.hpp"

#include "ruk/core/store/memory/key_range.hpp"
#include "ruk/core/store/memory/state/connector_state.hpp"

namespace ruk::store::memory {

namespace {

DriveKey drive_key(const ConnectorDriveRecord& r) { return {r.organisation_id, r.provider, r.drive_id}; }
DriveKey drive_key(const ConnectorDriveState& r) { return {r.organisation_id, r.provider, r.drive_id}; }

}  // namespace

MemoryConnectorStore::MemoryConnectorStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<ConnectorState>()) {}

// ---- Providers, accounts, consents and mounts ----

StoreResult<std::optional<ConnectorProviderRecord>> MemoryConnectorStore::get_connector_provider(
    const std::string& organisation_id, Provider provider) {
  return state_.locked([&](ConnectorState& s) { return copy_of(s.providers, std::pair(organisation_id, provider)); });
}

StoreResult<std::vector<ConnectorProviderRecord>> MemoryConnectorStore::list_connector_providers(
    const std::string& organisation_id) {
  return state_.locked([&](ConnectorState& s) {
    std::vector<ConnectorProviderRecord> out;
    for_each_with_prefix(s.providers, std::tie(organisation_id),
                         [&](const auto& entry) { out.push_back(entry.second); });
    return out;
  });
}

StoreResult<void> MemoryConnectorStore::put_connector_provider(const ConnectorProviderRecord& record,
                                                               std::span<const OutboxEvent> events) {
  state_.locked([&](ConnectorState& s, LockedStore& lock) {
    s.providers.insert_or_assign({record.organisation_id, record.provider}, record);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::vector<ConnectorAccountRecord>> MemoryConnectorStore::list_connector_accounts(
    const std::string& holder_id) {
  return state_.locked([&](ConnectorState& s) {
    std::vector<ConnectorAccountRecord> out;
    for_each_with_prefix(s.accounts, std::tie(holder_id), [&](const auto& entry) { out.push_back(entry.second); });
    return out;
  });
}

StoreResult<void> MemoryConnectorStore::delete_connector_account(const std::string& holder_id,
                                                                 const std::string& account_id, Provider provider,
                                                                 std::span<const OutboxEvent> events) {
  state_.locked([&](ConnectorState& s, LockedStore& lock) {
    s.accounts.erase({holder_id, account_id, provider});
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryConnectorStore::put_connector_consent(const ConnectorConsentRecord& record) {
  state_.locked([&](ConnectorState& s) { s.consents.insert_or_assign(record.state_hash, record); });
  return {};
}

StoreResult<std::optional<ConnectorConsentRecord>> MemoryConnectorStore::take_connector_consent(
    const std::string& state_hash) {
  return state_.locked([&](ConnectorState& s) -> std::optional<ConnectorConsentRecord> {
    auto node = s.consents.extract(state_hash);
    if (node.empty()) return std::nullopt;
    // Taken either way: a consent is usable once, and an expired one is dropped.
    if (!(state_.store().now_utc() < node.mapped().expires_at)) return std::nullopt;
    return std::move(node.mapped());
  });
}

StoreResult<std::optional<ConnectorMountRecord>> MemoryConnectorStore::get_mount(const std::string& organisation_id,
                                                                                 const std::string& id) {
  return state_.locked([&](ConnectorState& s) { return copy_of(s.mounts, std::pair(organisation_id, id)); });
}

StoreResult<std::vector<ConnectorMountRecord>> MemoryConnectorStore::list_mounts(const std::string& organisation_id) {
  return state_.locked([&](ConnectorState& s) {
    std::vector<ConnectorMountRecord> out;
    for_each_with_prefix(s.mounts, std::tie(organisation_id), [&](const auto& entry) { out.push_back(entry.second); });
    return out;
  });
}

StoreResult<void> MemoryConnectorStore::put_mount(const ConnectorMountRecord& record,
                                                  std::span<const OutboxEvent> events) {
  state_.locked([&](ConnectorState& s, LockedStore& lock) {
    s.mounts.insert_or_assign({record.organisation_id, record.id}, record);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryConnectorStore::delete_mount(const std::string& organisation_id, const std::string& id,
                                                     std::span<const OutboxEvent> events) {
  state_.locked([&](ConnectorState& s, LockedStore& lock) {
    s.mounts.erase({organisation_id, id});
    lock.append_outbox(events);
  });
  return {};
}

// ---- Drives and drive states ----

StoreResult<std::vector<ConnectorDriveRecord>> MemoryConnectorStore::list_drives(const std::string& organisation_id,
                                                                                 Provider provider) {
  return state_.locked([&](ConnectorState& s) {
    std::vector<ConnectorDriveRecord> out;
    for_each_with_prefix(s.drives, std::tie(organisation_id, provider),
                         [&](const auto& entry) { out.push_back(entry.second); });
    return out;
  });
}

StoreResult<void> MemoryConnectorStore::put_drive(const ConnectorDriveRecord& record,
                                                  std::span<const OutboxEvent> events) {
  state_.locked([&](ConnectorState& s, LockedStore& lock) {
    s.drives.insert_or_assign(drive_key(record), record);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryConnectorStore::delete_drive(const std::string& organisation_id, Provider provider,
                                                     const std::string& drive_id, std::span<const OutboxEvent> events) {
  state_.locked([&](ConnectorState& s, LockedStore& lock) {
    s.drives.erase({organisation_id, provider, drive_id});
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::optional<ConnectorDriveRecord>> MemoryConnectorStore::get_drive(const std::string& organisation_id,
                                                                                 Provider provider,
                                                                                 const std::string& drive_id) {
  return state_.locked([&](ConnectorState& s) {
    return copy_of(s.drives, DriveKey{organisation_id, provider, drive_id});
  });
}

StoreResult<bool> MemoryConnectorStore::insert_drive_if_absent(const ConnectorDriveRecord& record) {
  return state_.locked([&](ConnectorState& s) { return s.drives.try_emplace(drive_key(record), record).second; });
}

StoreResult<bool> MemoryConnectorStore::replace_drive_if_unchanged(
    const ConnectorDriveRecord& expected, const std::optional<ConnectorDriveRecord>& replacement) {
  return state_.locked([&](ConnectorState& s) {
    auto stored = s.drives.find(drive_key(expected));
    if (stored == s.drives.end() || stored->second != expected) return false;
    if (replacement)
      stored->second = *replacement;  // under the expected key
    else
      s.drives.erase(stored);
    return true;
  });
}

StoreResult<std::optional<ConnectorDriveState>> MemoryConnectorStore::get_drive_state(
    const std::string& organisation_id, Provider provider, const std::string& drive_id) {
  return state_.locked([&](ConnectorState& s) {
    return copy_of(s.drive_states, DriveKey{organisation_id, provider, drive_id});
  });
}

StoreResult<std::vector<ConnectorDriveState>> MemoryConnectorStore::list_drive_states() {
  return state_.locked([&](ConnectorState& s) {
    std::vector<ConnectorDriveState> out;
    for (const auto& [key, state] : s.drive_states) out.push_back(state);
    return out;
  });
}

StoreResult<void> MemoryConnectorStore::put_drive_state(const ConnectorDriveState& record) {
  state_.locked([&](ConnectorState& s) { s.drive_states.insert_or_assign(drive_key(record), record); });
  return {};
}

StoreResult<void> MemoryConnectorStore::delete_drive_state(const std::string& organisation_id, Provider provider,
                                                           const std::string& drive_id) {
  state_.locked([&](ConnectorState& s) { s.drive_states.erase({organisation_id, provider, drive_id}); });
  return {};
}

// ---- Channels, the entry cache and stamps ----

StoreResult<void> MemoryConnectorStore::put_notification_channel(const ConnectorChannelRecord& record) {
  state_.locked([&](ConnectorState& s) { s.channels.insert_or_assign(record.id, record); });
  return {};
}

StoreResult<std::optional<ConnectorChannelRecord>> MemoryConnectorStore::get_notification_channel(
    const std::string& id) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](ConnectorState& s) -> std::optional<ConnectorChannelRecord> {
    auto channel = copy_of(s.channels, id);
    if (channel && !(now < channel->expires_at)) return std::nullopt;
    return channel;
  });
}

StoreResult<std::optional<ConnectorCachedEntry>> MemoryConnectorStore::get_cached_entry(
    const std::string& organisation_id, const std::string& scope_key, const std::string& entry_key) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](ConnectorState& s) -> std::optional<ConnectorCachedEntry> {
    auto entry = copy_of(s.cached, std::tuple(organisation_id, scope_key, entry_key));
    if (entry && !(now < entry->expires_at)) return std::nullopt;
    return entry;
  });
}

StoreResult<void> MemoryConnectorStore::put_cached_entry(const ConnectorCachedEntry& entry) {
  state_.locked([&](ConnectorState& s) {
    s.cached.insert_or_assign({entry.organisation_id, entry.scope_key, entry.entry_key}, entry);
  });
  return {};
}

StoreResult<std::vector<ConnectorCachedEntry>> MemoryConnectorStore::list_cached_entries(
    const std::string& organisation_id, const std::string& scope_key) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](ConnectorState& s) {
    std::vector<ConnectorCachedEntry> out;
    for_each_with_prefix(s.cached, std::tie(organisation_id, scope_key), [&](const auto& entry) {
      if (now < entry.second.expires_at) out.push_back(entry.second);
    });
    return out;
  });
}

StoreResult<std::vector<std::string>> MemoryConnectorStore::list_cached_scopes(const std::string& organisation_id) {
  return state_.locked([&](ConnectorState& s) {
    std::vector<std::string> out;
    for_each_with_prefix(s.cached, std::tie(organisation_id), [&](const auto& entry) {
      const std::string& scope = std::get<1>(entry.first);
      if (out.empty() || out.back() != scope) out.push_back(scope);  // entries come grouped by scope
    });
    return out;
  });
}

StoreResult<void> MemoryConnectorStore::delete_cached_entries(const std::string& organisation_id,
                                                              const std::string& scope_key) {
  state_.locked([&](ConnectorState& s) { erase_with_prefix(s.cached, std::tie(organisation_id, scope_key)); });
  return {};
}

StoreResult<void> MemoryConnectorStore::put_cache_day(const ConnectorCacheDay& record) {
  state_.locked([&](ConnectorState& s) { s.cache_days[record.day].insert_or_assign(record.blob_key, record); });
  return {};
}

StoreResult<std::vector<ConnectorCacheDay>> MemoryConnectorStore::list_cache_days(std::chrono::year_month_day day) {
  return state_.locked([&](ConnectorState& s) {
    std::vector<ConnectorCacheDay> out;
    if (auto records = s.cache_days.find(day); records != s.cache_days.end())
      for (const auto& [blob_key, record] : records->second) out.push_back(record);
    return out;
  });
}

StoreResult<void> MemoryConnectorStore::delete_cache_day(std::chrono::year_month_day day, const std::string& blob_key) {
  state_.locked([&](ConnectorState& s) {
    auto records = s.cache_days.find(day);
    if (records == s.cache_days.end()) return;
    records->second.erase(blob_key);
    if (records->second.empty()) s.cache_days.erase(records);
  });
  return {};
}

StoreResult<std::optional<ConnectorStampRecord>> MemoryConnectorStore::get_connector_stamp(const std::string& key) {
  return state_.locked([&](ConnectorState& s) { return copy_of(s.stamps, key); });
}

StoreResult<void> MemoryConnectorStore::put_connector_stamp(const ConnectorStampRecord& record) {
  state_.locked([&](ConnectorState& s) { s.stamps.insert_or_assign(record.key, record); });
  return {};
}

}  // namespace ruk::store::memory
