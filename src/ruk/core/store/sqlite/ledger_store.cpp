// Storage-usage counters per space, the audit log and personal-data exports.
#include "ruk/core/store/sqlite/ledger_store.hpp"

#include <limits>

#include "ruk/core/store/records/audit_record.hpp"
#include "ruk/core/store/records/data_export_record.hpp"
#include "ruk/core/store/sqlite/rows.hpp"
#include "ruk/core/store/sqlite/sqlite_database.hpp"

namespace ruk::store::sqlite {

namespace {

// now + retention, saturating at the end of the representable range.
std::int64_t audit_expiry(Instant now, const RetentionSpan& retention) {
  constexpr std::uint64_t kMaxSecs = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / 1'000'000'000;
  if (retention.secs > kMaxSecs) return Instant::max().unix_nanos();
  const auto span = std::chrono::seconds(static_cast<std::int64_t>(retention.secs));
  return now.plus(saturating_nanos(span)).plus(std::chrono::nanoseconds(retention.nanos)).unix_nanos();
}

}  // namespace

StoreResult<void> write_audit_rows(Connection& conn, std::span<const AuditRecord> records, const Clock& clock) {
  for (const AuditRecord& record : records) {
    const Param expires =
        record.retention.is_zero() ? Param(nullptr) : Param(audit_expiry(clock.now(), record.retention));
    const std::string body = write_body(record);
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO audit (event_id, organisation_id, occurred_at_ns, expires_ns, body) "
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        {std::string_view(record.event_id), std::string_view(record.organisation_id), record.occurred_at.unix_nanos(),
         expires, std::string_view(body)}));
  }
  return {};
}

StoreResult<void> SqliteAuditStore::append_audit(std::span<const AuditRecord> records) {
  return db_->with_write([&](Connection& conn) { return write_audit_rows(conn, records, db_->clock()); });
}

StoreResult<std::vector<AuditRecord>> SqliteAuditStore::list_audit(const std::string& organisation_id,
                                                                   const std::string& user_id, std::uint64_t limit) {
  auto records = db_->with_read([&](Connection& conn) {
    return query_bodies<AuditRecord>(conn,
                                     "SELECT body FROM audit WHERE organisation_id = ?1 "
                                     "AND (expires_ns IS NULL OR expires_ns > ?2) "
                                     "ORDER BY occurred_at_ns DESC, event_id ASC",
                                     {std::string_view(organisation_id), db_->now().unix_nanos()});
  });
  if (!records) return fail(records.error());
  std::vector<AuditRecord> kept;
  for (auto& record : *records) {
    if (kept.size() >= limit) break;
    const bool about_user = record.actor_user_id == user_id ||
                            (record.target_type == "user" && record.target_id == user_id);
    if (!about_user) continue;
    record.envelope.clear();
    kept.push_back(std::move(record));
  }
  return kept;
}

StoreResult<void> SqliteDataExportStore::put_data_export(const DataExportRecord& record,
                                                         std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    const std::string body = write_body(record);
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO data_exports (organisation_id, id, requested_by, body) VALUES (?1, ?2, ?3, ?4)",
        {std::string_view(record.organisation_id), std::string_view(record.id),
         std::string_view(record.requested_by), std::string_view(body)}));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<std::optional<DataExportRecord>> SqliteDataExportStore::get_data_export(const std::string& organisation_id,
                                                                                    const std::string& export_id) {
  return db_->with_read([&](Connection& conn) {
    return query_body<DataExportRecord>(conn, "SELECT body FROM data_exports WHERE organisation_id = ?1 AND id = ?2",
                                        {std::string_view(organisation_id), std::string_view(export_id)});
  });
}

StoreResult<Page<DataExportRecord>> SqliteDataExportStore::list_my_data_exports(const std::string& organisation_id,
                                                                                const std::string& requested_by,
                                                                                const PageRequest& page) {
  auto rows = db_->with_read([&](Connection& conn) {
    return query_bodies<DataExportRecord>(
        conn,
        "SELECT body FROM data_exports WHERE organisation_id = ?1 AND requested_by = ?2 "
        "AND (?3 IS NULL OR id < ?3) ORDER BY id DESC LIMIT ?4",
        {std::string_view(organisation_id), std::string_view(requested_by), opt_param(page.cursor),
         fetch_count(page.limit)});
  });
  if (!rows) return fail(rows.error());
  return trim_page(std::move(*rows), page.limit, [](const DataExportRecord& d) { return d.id; });
}

StoreResult<std::vector<DataExportRecord>> SqliteDataExportStore::list_data_exports(
    const std::string& organisation_id) {
  return db_->with_read([&](Connection& conn) {
    return query_bodies<DataExportRecord>(conn, "SELECT body FROM data_exports WHERE organisation_id = ?1 ORDER BY id",
                                          {std::string_view(organisation_id)});
  });
}

StoreResult<void> SqliteStorageUsageStore::add_storage_usage(const std::string& organisation_id,
                                                             const std::string& workspace_id, std::int64_t bytes_delta,
                                                             std::int64_t versions_delta) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "INSERT INTO storage_usage (organisation_id, workspace_id, bytes, versions) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT (organisation_id, workspace_id) DO UPDATE SET bytes = bytes + excluded.bytes, "
        "versions = versions + excluded.versions",
        {std::string_view(organisation_id), std::string_view(workspace_id), bytes_delta, versions_delta}));
    return {};
  });
}

StoreResult<std::vector<StorageUsageEntry>> SqliteStorageUsageStore::list_storage_usage(
    const std::string& organisation_id) {
  return db_->with_read([&](Connection& conn) {
    return read_storage_usage(conn,
                              "SELECT workspace_id, bytes, versions FROM storage_usage WHERE organisation_id = ?1 "
                              "ORDER BY workspace_id",
                              {std::string_view(organisation_id)});
  });
}

}  // namespace ruk::store::sqlite
