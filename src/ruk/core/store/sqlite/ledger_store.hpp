// The SQLite store's storage-usage counters per space, audit log and personal-data exports. Safe
// from any thread: each operation runs under the database's one lock, every write in one
// transaction.
#pragma once

#include <memory>
#include <utility>

#include "ruk/core/store/audit_store.hpp"
#include "ruk/core/store/data_export_store.hpp"
#include "ruk/core/store/storage_usage_store.hpp"

namespace ruk::store::sqlite {

class SqliteDatabase;

class SqliteStorageUsageStore final : public StorageUsageStore {
 public:
  explicit SqliteStorageUsageStore(std::shared_ptr<SqliteDatabase> db) : db_(std::move(db)) {}

  StoreResult<void> add_storage_usage(const std::string& organisation_id, const std::string& workspace_id,
                                      std::int64_t bytes_delta, std::int64_t versions_delta) override;
  StoreResult<std::vector<StorageUsageEntry>> list_storage_usage(const std::string& organisation_id) override;

 private:
  std::shared_ptr<SqliteDatabase> db_;
};

class SqliteAuditStore final : public AuditStore {
 public:
  explicit SqliteAuditStore(std::shared_ptr<SqliteDatabase> db) : db_(std::move(db)) {}

  StoreResult<void> append_audit(std::span<const AuditRecord> records) override;
  StoreResult<std::vector<AuditRecord>> list_audit(const std::string& organisation_id, const std::string& user_id,
                                                   std::uint64_t limit) override;

 private:
  std::shared_ptr<SqliteDatabase> db_;
};

class SqliteDataExportStore final : public DataExportStore {
 public:
  explicit SqliteDataExportStore(std::shared_ptr<SqliteDatabase> db) : db_(std::move(db)) {}

  StoreResult<void> put_data_export(const DataExportRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<DataExportRecord>> get_data_export(const std::string& organisation_id,
                                                               const std::string& export_id) override;
  StoreResult<Page<DataExportRecord>> list_my_data_exports(const std::string& organisation_id,
                                                           const std::string& requested_by,
                                                           const PageRequest& page) override;
  StoreResult<std::vector<DataExportRecord>> list_data_exports(const std::string& organisation_id) override;

 private:
  std::shared_ptr<SqliteDatabase> db_;
};

}  // namespace ruk::store::sqlite
