#include "ruk/core/store/memory/memory_ledger_store.hpp"

#include <algorithm>
#include <limits>

#include "ruk/core/store/memory/memory_workspace_store.hpp"
#include "ruk/core/store/memory/paging.hpp"
#include "ruk/core/store/memory/state/ledger_state.hpp"

namespace ruk::store::memory {

namespace {

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

bool concerns(const AuditRecord& entry, const std::string& user_id) {
  return entry.actor_user_id == user_id || (entry.target_type == "user" && entry.target_id == user_id);
}

}  // namespace

MemoryStorageUsageStore::MemoryStorageUsageStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<LedgerState>()) {}

MemoryAuditStore::MemoryAuditStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<LedgerState>()) {}

MemoryDataExportStore::MemoryDataExportStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<LedgerState>()) {}

StoreResult<void> MemoryStorageUsageStore::add_storage_usage(const std::string& organisation_id,
                                                             const std::string& workspace_id,
                                                             std::int64_t bytes_delta, std::int64_t versions_delta) {
  state_.locked([&](LedgerState& state) {
    auto& counters = state.storage_usage[SpaceKey{organisation_id, workspace_id}];
    counters.bytes = saturating_add(counters.bytes, bytes_delta);
    counters.versions = saturating_add(counters.versions, versions_delta);
  });
  return {};
}

StoreResult<std::vector<StorageUsageEntry>> MemoryStorageUsageStore::list_storage_usage(const std::string& organisation_id) {
  return state_.locked([&](LedgerState& state) {
    std::vector<StorageUsageEntry> out;
    const auto& usage = state.storage_usage;
    for (auto it = usage.lower_bound(SpaceKey{organisation_id, ""}); it != usage.end() && it->first.first == organisation_id; ++it)
      out.push_back(StorageUsageEntry{it->first.second, it->second.bytes, it->second.versions});
    return out;
  });
}

void store_audit_entries(LedgerState& ledger, std::span<const AuditRecord> entries) {
  for (const auto& entry : entries) ledger.audit.insert_or_assign(entry.event_id, entry);
}

StoreResult<void> MemoryAuditStore::append_audit(std::span<const AuditRecord> records) {
  state_.locked([&](LedgerState& state) { store_audit_entries(state, records); });
  return {};
}

StoreResult<std::vector<AuditRecord>> MemoryAuditStore::list_audit(const std::string& organisation_id,
                                                                   const std::string& user_id, std::uint64_t limit) {
  return state_.locked([&](LedgerState& state) {
    std::vector<AuditRecord> kept;
    for (const auto& [event_id, entry] : state.audit) {
      if (entry.organisation_id != organisation_id || !concerns(entry, user_id)) continue;
      kept.push_back(entry);
      kept.back().envelope.clear();
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const AuditRecord& a, const AuditRecord& b) { return a.occurred_at > b.occurred_at; });
    if (kept.size() > limit) kept.resize(limit);
    return kept;
  });
}

StoreResult<void> MemoryDataExportStore::put_data_export(const DataExportRecord& record,
                                                         std::span<const OutboxEvent> events) {
  state_.locked([&](LedgerState& state, LockedStore& lock) {
    state.data_exports.insert_or_assign(std::pair(record.organisation_id, record.id), record);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::optional<DataExportRecord>> MemoryDataExportStore::get_data_export(const std::string& organisation_id,
                                                                                    const std::string& export_id) {
  return state_.locked([&](LedgerState& state) -> std::optional<DataExportRecord> {
    auto found = state.data_exports.find(std::pair(organisation_id, export_id));
    if (found == state.data_exports.end()) return std::nullopt;
    return found->second;
  });
}

StoreResult<Page<DataExportRecord>> MemoryDataExportStore::list_my_data_exports(const std::string& organisation_id,
                                                                                const std::string& requested_by,
                                                                                const PageRequest& page) {
  return state_.locked([&](LedgerState& state) {
    std::vector<DataExportRecord> matches;
    const auto& exports = state.data_exports;
    for (auto it = exports.rbegin(); it != exports.rend() && !page_full(matches.size(), page.limit); ++it) {
      const auto& record = it->second;
      if (it->first.first != organisation_id || record.requested_by != requested_by) continue;
      if (page.cursor && !(record.id < *page.cursor)) continue;
      matches.push_back(record);
    }
    return cut_page(std::move(matches), page.limit, [](const DataExportRecord& r) { return r.id; });
  });
}

StoreResult<std::vector<DataExportRecord>> MemoryDataExportStore::list_data_exports(const std::string& organisation_id) {
  return state_.locked([&](LedgerState& state) {
    std::vector<DataExportRecord> out;
    for (const auto& [key, record] : state.data_exports)
      if (key.first == organisation_id) out.push_back(record);
    return out;
  });
}

}  // namespace ruk::store::memory
