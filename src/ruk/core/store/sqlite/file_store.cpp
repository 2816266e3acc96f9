// The file tree of a space: reads of folders, files, listings, versions and trash; the batched
// file change; name and version claims; search text and pending objects.
#include "ruk/core/store/sqlite/file_store.hpp"

#include <type_traits>
#include <variant>

#include "ruk/core/store/name_key.hpp"
#include "ruk/core/store/sqlite/content_rows.hpp"
#include "ruk/core/store/sqlite/rows.hpp"
#include "ruk/core/store/sqlite/sqlite_database.hpp"

namespace ruk::store::sqlite {

namespace {

std::string_view sv(const std::string& s) { return s; }

StoreResult<std::optional<FileRecord>> read_file(Connection& conn, const std::string& organisation_id,
                                                 const std::string& workspace_id, const std::string& id) {
  return query_body<FileRecord>(conn,
                                "SELECT body FROM files WHERE organisation_id = ?1 AND workspace_id = ?2 AND id = ?3",
                                {sv(organisation_id), sv(workspace_id), sv(id)});
}

StoreResult<std::vector<std::string>> read_ids(Connection& conn, std::string_view sql,
                                               std::initializer_list<Param> params) {
  std::vector<std::string> ids;
  RUK_CHECK(conn.query(sql, params, [&](const Row& row) -> StoreResult<bool> {
    ids.push_back(RUK_TRY(row.text(0)));
    return true;
  }));
  return ids;
}

// One step of a batched file change, inside the caller's transaction.
struct ApplyStep {
  Connection& conn;

  StoreResult<void> operator()(const file_change::PutFolder& s) { return write_folder_row(conn, s.folder); }

  StoreResult<void> operator()(const file_change::PutFile& s) {
    // The served version only moves up through ServeVersion; a written record never sets it.
    auto stored = RUK_TRY(read_file(conn, s.file.organisation_id, s.file.workspace_id, s.file.id));
    if (s.expected_revision && (!stored || stored->revision != *s.expected_revision))
      return fail(StoreError::file_changed());
    FileRecord file = s.file;
    if (stored && stored->served_version_id) {
      file.served_version = stored->served_version;
      file.served_version_id = stored->served_version_id;
    } else {
      file.served_version.reset();
      file.served_version_id.reset();
    }
    return write_file_row(conn, file);
  }

  StoreResult<void> operator()(const file_change::ServeVersion& s) {
    auto stored = RUK_TRY(read_file(conn, s.organisation_id, s.workspace_id, s.file_id));
    if (!stored) return {};
    if (stored->served_version && *stored->served_version >= s.version) return {};
    stored->served_version = s.version;
    stored->served_version_id = s.version_id;
    return write_file_row(conn, *stored);
  }

  StoreResult<void> operator()(const file_change::PutVersion& s) { return write_file_version_row(conn, s.version); }
  StoreResult<void> operator()(const file_change::PutEntry& s) { return write_listing_row(conn, s.row); }

  StoreResult<void> operator()(const file_change::DeleteEntry& s) {
    const EntryRow& r = s.row;
    RUK_CHECK(conn.execute(
        "DELETE FROM listings WHERE organisation_id = ?1 AND workspace_id = ?2 AND parent_id = ?3 AND kind = ?4 "
        "AND name_key = ?5 AND id = ?6",
        {sv(r.organisation_id), sv(r.workspace_id), sv(r.parent_id), kind_column(r.kind), sv(r.name_key), sv(r.id)}));
    return {};
  }

  StoreResult<void> operator()(const file_change::PutTrash& s) { return write_trash_row(conn, s.entry); }

  StoreResult<void> operator()(const file_change::DeleteTrash& s) {
    RUK_CHECK(conn.execute("DELETE FROM trash WHERE organisation_id = ?1 AND workspace_id = ?2 AND id = ?3",
                           {sv(s.organisation_id), sv(s.workspace_id), sv(s.entry_id)}));
    return {};
  }

  StoreResult<void> operator()(const file_change::PutPendingScan& s) { return write_pending_scan_row(conn, s.scan); }

  StoreResult<void> operator()(const file_change::DeletePendingScan& s) {
    RUK_CHECK(conn.execute("DELETE FROM pending_scans WHERE version_id = ?1", {sv(s.version_id)}));
    return {};
  }

  StoreResult<void> operator()(const file_change::DeleteFolder& s) {
    RUK_CHECK(conn.execute("DELETE FROM folders WHERE organisation_id = ?1 AND workspace_id = ?2 AND id = ?3",
                           {sv(s.organisation_id), sv(s.workspace_id), sv(s.folder_id)}));
    return {};
  }

  StoreResult<void> operator()(const file_change::DeleteFile& s) {
    RUK_CHECK(conn.execute("DELETE FROM files WHERE organisation_id = ?1 AND workspace_id = ?2 AND id = ?3",
                           {sv(s.organisation_id), sv(s.workspace_id), sv(s.file_id)}));
    RUK_CHECK(conn.execute("DELETE FROM file_versions WHERE organisation_id = ?1 AND file_id = ?2",
                           {sv(s.organisation_id), sv(s.file_id)}));
    RUK_CHECK(conn.execute("DELETE FROM version_claims WHERE organisation_id = ?1 AND file_id = ?2",
                           {sv(s.organisation_id), sv(s.file_id)}));
    return {};
  }

  StoreResult<void> operator()(const file_change::DeleteVersion& s) {
    RUK_CHECK(conn.execute("DELETE FROM file_versions WHERE organisation_id = ?1 AND file_id = ?2 AND version = ?3",
                           {sv(s.organisation_id), sv(s.file_id), std::int64_t{s.version}}));
    return {};
  }

  // Writes into a space through a connection are noted by the in-memory space graph only.
  StoreResult<void> operator()(const file_change::PutConnectionWrite&) { return {}; }
};

}  // namespace

StoreResult<std::optional<FolderRecord>> SqliteFileStore::get_folder(const std::string& organisation_id,
                                                                     const std::string& workspace_id,
                                                                     const std::string& folder_id) {
  return db_->with_read([&](Connection& conn) {
    return query_body<FolderRecord>(
        conn, "SELECT body FROM folders WHERE organisation_id = ?1 AND workspace_id = ?2 AND id = ?3",
        {sv(organisation_id), sv(workspace_id), sv(folder_id)});
  });
}

StoreResult<std::vector<std::string>> SqliteFileStore::list_folder_ids(const std::string& organisation_id,
                                                                       const std::string& workspace_id) {
  return db_->with_read([&](Connection& conn) {
    return read_ids(conn, "SELECT id FROM folders WHERE organisation_id = ?1 AND workspace_id = ?2",
                    {sv(organisation_id), sv(workspace_id)});
  });
}

StoreResult<std::vector<std::string>> SqliteFileStore::list_file_ids(const std::string& organisation_id,
                                                                     const std::string& workspace_id) {
  return db_->with_read([&](Connection& conn) {
    return read_ids(conn, "SELECT id FROM files WHERE organisation_id = ?1 AND workspace_id = ?2",
                    {sv(organisation_id), sv(workspace_id)});
  });
}

StoreResult<std::optional<FileRecord>> SqliteFileStore::get_file(const std::string& organisation_id,
                                                                 const std::string& workspace_id,
                                                                 const std::string& file_id) {
  return db_->with_read([&](Connection& conn) { return read_file(conn, organisation_id, workspace_id, file_id); });
}

StoreResult<std::vector<EntryRow>> SqliteFileStore::list_children(const std::string& organisation_id,
                                                                  const std::string& workspace_id,
                                                                  const std::string& parent_id,
                                                                  const std::optional<ListingKey>& after,
                                                                  std::uint64_t limit) {
  return db_->with_read([&](Connection& conn) -> StoreResult<std::vector<EntryRow>> {
    if (!after)
      return query_bodies<EntryRow>(conn,
                                    "SELECT body FROM listings WHERE organisation_id = ?1 AND workspace_id = ?2 "
                                    "AND parent_id = ?3 ORDER BY kind, name_key, id LIMIT ?4",
                                    {sv(organisation_id), sv(workspace_id), sv(parent_id), clamp_limit(limit)});
    return query_bodies<EntryRow>(conn,
                                  "SELECT body FROM listings WHERE organisation_id = ?1 AND workspace_id = ?2 "
                                  "AND parent_id = ?3 AND (kind, name_key, id) > (?4, ?5, ?6) "
                                  "ORDER BY kind, name_key, id LIMIT ?7",
                                  {sv(organisation_id), sv(workspace_id), sv(parent_id), kind_column(after->kind),
                                   sv(after->name_key), sv(after->id), clamp_limit(limit)});
  });
}

StoreResult<std::vector<ListingKey>> SqliteFileStore::list_entry_keys(const std::string& organisation_id,
                                                                      const std::string& workspace_id,
                                                                      const std::string& query,
                                                                      const std::optional<ListingKey>& after,
                                                                      std::uint64_t limit) {
  auto rows = db_->with_read([&](Connection& conn) {
    return read_listing_keys(conn,
                             "SELECT kind, name_key, id FROM listings WHERE organisation_id = ?1 AND workspace_id = ?2 "
                             "ORDER BY name_key, id, parent_id, kind",
                             {sv(organisation_id), sv(workspace_id)});
  });
  if (!rows) return fail(rows.error());
  // The matching runs after the lock is released.
  std::vector<ListingKey> kept;
  for (auto& key : *rows) {
    if (kept.size() >= limit) break;
    if (after && !(std::tie(key.name_key, key.id) > std::tie(after->name_key, after->id))) continue;
    if (!has_word_prefix(key.name_key, query)) continue;
    kept.push_back(std::move(key));
  }
  return kept;
}

StoreResult<std::vector<SpaceFile>> SqliteFileStore::find_entries_by_suffix(const std::string& organisation_id,
                                                                            const std::optional<SpaceFile>& after,
                                                                            std::uint64_t limit) {
  static const std::string kSuffix = ".ruk-app.toml";
  const std::string after_ws = after ? after->workspace_id : "";
  const std::string after_id = after ? after->file_id : "";
  return db_->with_read([&](Connection& conn) -> StoreResult<std::vector<SpaceFile>> {
    std::vector<SpaceFile> out;
    RUK_CHECK(conn.query(
        "SELECT DISTINCT workspace_id, id FROM listings WHERE organisation_id = ?1 AND kind = ?2 "
        "AND name_key LIKE '%' || ?3 AND length(name_key) > length(?3) AND (workspace_id, id) > (?4, ?5) "
        "ORDER BY workspace_id, id LIMIT ?6",
        {sv(organisation_id), std::int64_t{1}, sv(kSuffix), sv(after_ws), sv(after_id), clamp_limit(limit)},
        [&](const Row& row) -> StoreResult<bool> {
          out.push_back(SpaceFile{RUK_TRY(row.text(0)), RUK_TRY(row.text(1))});
          return true;
        }));
    return out;
  });
}

StoreResult<std::vector<FileVersionRecord>> SqliteFileStore::list_file_versions(
    const std::string& organisation_id, const std::string& file_id, const std::optional<std::int32_t>& before,
    std::uint64_t limit) {
  return db_->with_read([&](Connection& conn) {
    return query_bodies<FileVersionRecord>(
        conn,
        "SELECT body FROM file_versions WHERE organisation_id = ?1 AND file_id = ?2 AND (?3 IS NULL OR version < ?3) "
        "ORDER BY version DESC LIMIT ?4",
        {sv(organisation_id), sv(file_id), before ? Param(std::int64_t{*before}) : Param(nullptr),
         clamp_limit(limit)});
  });
}

StoreResult<std::optional<FileVersionRecord>> SqliteFileStore::get_file_version(const std::string& organisation_id,
                                                                                const std::string& file_id,
                                                                                std::int32_t version) {
  return db_->with_read([&](Connection& conn) {
    return query_body<FileVersionRecord>(
        conn, "SELECT body FROM file_versions WHERE organisation_id = ?1 AND file_id = ?2 AND version = ?3",
        {sv(organisation_id), sv(file_id), std::int64_t{version}});
  });
}

StoreResult<void> SqliteFileStore::put_search_text(const std::string& organisation_id, const std::string& file_id,
                                                   const std::string& version_id, const std::string& text) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO search_text (organisation_id, file_id, version_id, text) VALUES (?1, ?2, ?3, ?4)",
        {sv(organisation_id), sv(file_id), sv(version_id), sv(text)}, Caching::kOnce));
    return {};
  });
}

StoreResult<std::optional<std::string>> SqliteFileStore::get_search_text(const std::string& organisation_id,
                                                                         const std::string& file_id,
                                                                         const std::string& version_id) {
  return db_->with_read([&](Connection& conn) {
    return query_text(conn,
                      "SELECT text FROM search_text WHERE organisation_id = ?1 AND file_id = ?2 AND version_id = ?3",
                      {sv(organisation_id), sv(file_id), sv(version_id)}, Caching::kOnce);
  });
}

StoreResult<void> SqliteFileStore::delete_search_text(const std::string& organisation_id, const std::string& file_id,
                                                      const std::optional<std::string>& version_id) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "DELETE FROM search_text WHERE organisation_id = ?1 AND file_id = ?2 AND (?3 IS NULL OR version_id = ?3)",
        {sv(organisation_id), sv(file_id), opt_param(version_id)}, Caching::kOnce));
    return {};
  });
}

StoreResult<std::vector<TrashRecord>> SqliteFileStore::list_trash(const std::string& organisation_id,
                                                                  const std::string& workspace_id,
                                                                  const std::optional<TrashPosition>& after,
                                                                  std::uint64_t limit) {
  return db_->with_read([&](Connection& conn) {
    return query_bodies<TrashRecord>(
        conn,
        "SELECT body FROM trash WHERE organisation_id = ?1 AND workspace_id = ?2 "
        "AND (?3 IS NULL OR trashed_at_ns < ?3 OR (trashed_at_ns = ?3 AND id > ?4)) "
        "ORDER BY trashed_at_ns DESC, id LIMIT ?5",
        {sv(organisation_id), sv(workspace_id), after ? Param(after->trashed_at.unix_nanos()) : Param(nullptr),
         after ? Param(std::string_view(after->id)) : Param(nullptr), clamp_limit(limit)});
  });
}

StoreResult<std::vector<TrashDue>> SqliteFileStore::list_trash_due(const CalendarDay& day) {
  auto rows = db_->with_read([&](Connection& conn) {
    return query_bodies<TrashRecord>(
        conn, "SELECT body FROM trash WHERE due_day = ?1 ORDER BY organisation_id, workspace_id, id", {sv(day.text)});
  });
  if (!rows) return fail(rows.error());
  std::vector<TrashDue> out;
  out.reserve(rows->size());
  for (auto& t : *rows) out.push_back(TrashDue{t.organisation_id, t.workspace_id, t.id, day, t.kind});
  return out;
}

StoreResult<std::vector<PendingScan>> SqliteFileStore::list_pending_scans() {
  return db_->with_read([&](Connection& conn) {
    return query_bodies<PendingScan>(conn, "SELECT body FROM pending_scans ORDER BY version_id", {});
  });
}

StoreResult<std::optional<std::pair<std::string, EntryKind>>> SqliteFileStore::claim_name(const NameClaim& claim) {
  using Holder = std::optional<std::pair<std::string, EntryKind>>;
  return db_->with_write([&](Connection& conn) -> StoreResult<Holder> {
    Holder holder;
    RUK_CHECK(conn.query(
        "SELECT entry_id, kind FROM name_claims WHERE organisation_id = ?1 AND workspace_id = ?2 AND parent_id = ?3 "
        "AND name_key = ?4",
        {sv(claim.organisation_id), sv(claim.workspace_id), sv(claim.parent_id), sv(claim.name_key)},
        [&](const Row& row) -> StoreResult<bool> {
          const std::string entry = RUK_TRY(row.text(0));
          const std::int64_t kind = RUK_TRY(row.i64(1));
          holder.emplace(entry, kind == 0 ? EntryKind::kFolder : EntryKind::kFile);
          return false;
        },
        Caching::kOnce));
    if (holder && holder->first != claim.entry_id) return holder;
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO name_claims (organisation_id, workspace_id, parent_id, name_key, entry_id, kind) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        {sv(claim.organisation_id), sv(claim.workspace_id), sv(claim.parent_id), sv(claim.name_key),
         sv(claim.entry_id), kind_column(claim.kind)}));
    return Holder{};
  });
}

StoreResult<void> SqliteFileStore::release_name(const NameClaim& claim) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "DELETE FROM name_claims WHERE organisation_id = ?1 AND workspace_id = ?2 AND parent_id = ?3 "
        "AND name_key = ?4 AND entry_id = ?5",
        {sv(claim.organisation_id), sv(claim.workspace_id), sv(claim.parent_id), sv(claim.name_key),
         sv(claim.entry_id)}));
    return {};
  });
}

StoreResult<bool> SqliteFileStore::claim_version(const std::string& organisation_id, const std::string& file_id,
                                                 std::int32_t version, const std::string& version_id) {
  return db_->with_write([&](Connection& conn) -> StoreResult<bool> {
    RUK_CHECK(conn.execute(
        "INSERT OR IGNORE INTO version_claims (organisation_id, file_id, version, version_id) VALUES (?1, ?2, ?3, ?4)",
        {sv(organisation_id), sv(file_id), std::int64_t{version}, sv(version_id)}));
    auto holder = RUK_TRY(query_text(
        conn, "SELECT version_id FROM version_claims WHERE organisation_id = ?1 AND file_id = ?2 AND version = ?3",
        {sv(organisation_id), sv(file_id), std::int64_t{version}}, Caching::kOnce));
    if (!holder) return fail(StoreError::backend("the version claim just made is missing"));
    return *holder == version_id;
  });
}

StoreResult<void> SqliteFileStore::release_version(const std::string& organisation_id, const std::string& file_id,
                                                   std::int32_t version, const std::string& version_id) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "DELETE FROM version_claims WHERE organisation_id = ?1 AND file_id = ?2 AND version = ?3 AND version_id = ?4",
        {sv(organisation_id), sv(file_id), std::int64_t{version}, sv(version_id)}));
    return {};
  });
}

StoreResult<void> SqliteFileStore::apply_file_change(std::span<const FileChange> changes,
                                                     std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    ApplyStep step{conn};
    for (const FileChange& change : changes) RUK_CHECK(std::visit(step, change));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<void> SqliteFileStore::put_pending_object(const PendingObject& object) {
  return db_->with_write([&](Connection& conn) { return write_pending_object_row(conn, object); });
}

StoreResult<void> SqliteFileStore::delete_pending_object(const std::string& object_key) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute("DELETE FROM pending_objects WHERE object_key = ?1", {sv(object_key)}));
    return {};
  });
}

StoreResult<std::vector<PendingObject>> SqliteFileStore::list_pending_objects(const CalendarDay& day) {
  return db_->with_read([&](Connection& conn) {
    return query_bodies<PendingObject>(conn, "SELECT body FROM pending_objects WHERE created_day = ?1 ORDER BY object_key",
                                       {sv(day.text)});
  });
}

}  // namespace ruk::store::sqlite
