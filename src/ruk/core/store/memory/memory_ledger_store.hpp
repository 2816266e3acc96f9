// The memory store's storage-usage counters per space, audit entries (keyed by event id) and
// personal-data export records. Safe from any thread (the store's mutex); nothing here fails.
#pragma once

#include <memory>

#include "ruk/core/store/audit_store.hpp"
#include "ruk/core/store/data_export_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/storage_usage_store.hpp"

namespace ruk::store::memory {

struct LedgerState;

class MemoryStorageUsageStore final : public StorageUsageStore {
 public:
  explicit MemoryStorageUsageStore(const std::shared_ptr<MemoryStore>& store);

  // Counters add with wrap-free saturation at the ends of the signed range.
  StoreResult<void> add_storage_usage(const std::string& organisation_id, const std::string& workspace_id,
                                      std::int64_t bytes_delta, std::int64_t versions_delta) override;
  StoreResult<std::vector<StorageUsageEntry>> list_storage_usage(const std::string& organisation_id) override;

 private:
  Area<LedgerState> state_;
};

class MemoryAuditStore final : public AuditStore {
 public:
  explicit MemoryAuditStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<void> append_audit(std::span<const AuditRecord> records) override;
  StoreResult<std::vector<AuditRecord>> list_audit(const std::string& organisation_id, const std::string& user_id,
                                                   std::uint64_t limit) override;

 private:
  Area<LedgerState> state_;
};

// Stores audit entries under their event ids, replacing (space member changes do this too).
void store_audit_entries(LedgerState& ledger, std::span<const AuditRecord> entries);

class MemoryDataExportStore final : public DataExportStore {
 public:
  explicit MemoryDataExportStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<void> put_data_export(const DataExportRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<DataExportRecord>> get_data_export(const std::string& organisation_id,
                                                               const std::string& export_id) override;
  StoreResult<Page<DataExportRecord>> list_my_data_exports(const std::string& organisation_id,
                                                           const std::string& requested_by,
                                                           const PageRequest& page) override;
  StoreResult<std::vector<DataExportRecord>> list_data_exports(const std::string& organisation_id) override;

 private:
  Area<LedgerState> state_;
};

}  // namespace ruk::store::memory
