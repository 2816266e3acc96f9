// Spaces, their name reservations, deletion and restore, and members.
#include "ruk/core/store/sqlite/workspace_store.hpp"

#include "ruk/core/store/name_key.hpp"
#include "ruk/core/store/sqlite/content_rows.hpp"
#include "ruk/core/store/sqlite/rows.hpp"
#include "ruk/core/store/sqlite/sqlite_database.hpp"

namespace ruk::store::sqlite {

namespace {

std::string_view sv(const std::string& s) { return s; }

StoreResult<std::optional<WorkspaceRecord>> read_workspace(Connection& conn, const std::string& organisation_id,
                                                           const std::string& workspace_id) {
  return query_body<WorkspaceRecord>(conn, "SELECT body FROM workspaces WHERE organisation_id = ?1 AND id = ?2",
                                     {sv(organisation_id), sv(workspace_id)});
}

// Fails with Conflict "space name" when another space of the organisation holds the name's key;
// otherwise reserves it for this space.
StoreResult<void> reserve_workspace_name(Connection& conn, const WorkspaceRecord& record) {
  const std::string key = make_name_key(record.name);
  auto holder = RUK_TRY(query_text(conn,
                                   "SELECT workspace_id FROM workspace_names WHERE organisation_id = ?1 AND name_key = ?2",
                                   {sv(record.organisation_id), sv(key)}, Caching::kOnce));
  if (holder && *holder != record.id) return fail(StoreError::conflict("space name"));
  return write_workspace_name_row(conn, record);
}

StoreResult<void> release_workspace_name(Connection& conn, const std::string& organisation_id, const std::string& name,
                               const std::string& workspace_id) {
  const std::string key = make_name_key(name);
  RUK_CHECK(conn.execute(
      "DELETE FROM workspace_names WHERE organisation_id = ?1 AND name_key = ?2 AND workspace_id = ?3",
      {sv(organisation_id), sv(key), sv(workspace_id)}));
  return {};
}

// The stored record with the lifecycle fields of the given one; the caller sets `deletion`.
WorkspaceRecord lifecycle_merge(WorkspaceRecord stored, const WorkspaceRecord& given) {
  stored.status = given.status;
  stored.revision = given.revision;
  stored.updated_at = given.updated_at;
  stored.archived_at = given.archived_at;
  return stored;
}

StoreResult<std::uint32_t> count(Connection& conn, std::string_view sql, std::initializer_list<Param> params) {
  std::int64_t n = 0;
  RUK_CHECK(conn.query(sql, params, [&](const Row& row) -> StoreResult<bool> {
    n = RUK_TRY(row.i64(0));
    return false;
  }, Caching::kOnce));
  if (n < 0 || n > static_cast<std::int64_t>(UINT32_MAX)) return fail(StoreError::backend("count out of range"));
  return static_cast<std::uint32_t>(n);
}

}  // namespace

StoreResult<void> SqliteWorkspaceStore::create_workspace(const WorkspaceRecord& record,
                                                         std::span<const WorkspaceMemberRecord> members,
                                                         std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(reserve_workspace_name(conn, record));
    RUK_CHECK(write_workspace_row(conn, record));
    for (const auto& member : members) RUK_CHECK(write_member_row(conn, member));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<std::optional<WorkspaceRecord>> SqliteWorkspaceStore::get_workspace(const std::string& organisation_id,
                                                                                const std::string& workspace_id) {
  return db_->with_read([&](Connection& conn) { return read_workspace(conn, organisation_id, workspace_id); });
}

StoreResult<std::vector<WorkspaceRecord>> SqliteWorkspaceStore::list_workspaces(const std::string& organisation_id) {
  return db_->with_read([&](Connection& conn) {
    return query_bodies<WorkspaceRecord>(conn, "SELECT body FROM workspaces WHERE organisation_id = ?1 ORDER BY id",
                                         {sv(organisation_id)});
  });
}

StoreResult<void> SqliteWorkspaceStore::update_workspace(const WorkspaceRecord& record,
                                                         const std::optional<std::string>& previous_name,
                                                         std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    if (previous_name) {
      RUK_CHECK(reserve_workspace_name(conn, record));
      if (make_name_key(*previous_name) != make_name_key(record.name))
        RUK_CHECK(release_workspace_name(conn, record.organisation_id, *previous_name, record.id));
    }
    WorkspaceRecord written = record;
    if (!written.deletion) {
      // An update never clears a deletion marker.
      auto stored = RUK_TRY(read_workspace(conn, record.organisation_id, record.id));
      if (stored) written.deletion = stored->deletion;
    }
    RUK_CHECK(write_workspace_row(conn, written));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<std::string> SqliteWorkspaceStore::ensure_default_workspace(const std::string& organisation_id,
                                                                        const std::string& workspace_id) {
  return db_->with_write([&](Connection& conn) -> StoreResult<std::string> {
    auto organisation =
        RUK_TRY(query_organisation(conn, "SELECT body FROM organisations WHERE id = ?1", organisation_id));
    if (!organisation) return fail(StoreError::backend("no organisation"));
    if (organisation->default_workspace_id) return *organisation->default_workspace_id;
    organisation->default_workspace_id = workspace_id;
    RUK_CHECK(write_organisation_row(conn, *organisation));
    return workspace_id;
  });
}

StoreResult<bool> SqliteWorkspaceStore::mark_workspace_deleted(const WorkspaceRecord& record,
                                                               std::int64_t expected_revision,
                                                               std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<bool> {
    auto stored = RUK_TRY(read_workspace(conn, record.organisation_id, record.id));
    if (!stored) return false;
    WorkspaceRecord candidate = lifecycle_merge(*stored, record);
    candidate.deletion = record.deletion;
    if (stored->deletion) return candidate == *stored;  // a repeated identical mark is answered true
    if (stored->revision != expected_revision) return false;
    RUK_CHECK(write_workspace_row(conn, candidate));
    RUK_CHECK(sqlite_append_outbox(conn, events));
    return true;
  });
}

StoreResult<std::vector<DeletedWorkspace>> SqliteWorkspaceStore::list_deleted_workspaces() {
  auto spaces = db_->with_read([&](Connection& conn) {
    return query_bodies<WorkspaceRecord>(conn, "SELECT body FROM workspaces", {});
  });
  if (!spaces) return fail(spaces.error());
  std::vector<DeletedWorkspace> out;
  for (const auto& w : *spaces)
    if (w.deletion) out.push_back(DeletedWorkspace{w.organisation_id, w.id, w.deletion->purge_after});
  return out;
}

StoreResult<bool> SqliteWorkspaceStore::restore_workspace(const WorkspaceRecord& record,
                                                          const std::optional<Instant>& expected_purge_after,
                                                          std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<bool> {
    auto stored = RUK_TRY(read_workspace(conn, record.organisation_id, record.id));
    if (!stored) return false;
    const std::optional<Instant> purge_after =
        stored->deletion ? std::optional(stored->deletion->purge_after) : std::nullopt;
    if (purge_after != expected_purge_after) return false;
    WorkspaceRecord restored = lifecycle_merge(*stored, record);
    restored.deletion.reset();
    RUK_CHECK(write_workspace_row(conn, restored));
    RUK_CHECK(sqlite_append_outbox(conn, events));
    return true;
  });
}

StoreResult<bool> SqliteWorkspaceStore::delete_workspace(const WorkspaceRecord& record,
                                                         std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<bool> {
    if (!record.deletion) return false;
    auto stored = RUK_TRY(read_workspace(conn, record.organisation_id, record.id));
    if (!stored || !stored->deletion || stored->deletion->purge_after != record.deletion->purge_after ||
        stored->name != record.name)
      return false;
    RUK_CHECK(conn.execute("DELETE FROM workspaces WHERE organisation_id = ?1 AND id = ?2",
                           {sv(record.organisation_id), sv(record.id)}));
    RUK_CHECK(release_workspace_name(conn, record.organisation_id, record.name, record.id));
    RUK_CHECK(sqlite_append_outbox(conn, events));
    return true;
  });
}

StoreResult<std::optional<WorkspaceMemberRecord>> SqliteWorkspaceStore::get_member(const std::string& organisation_id,
                                                                                   const std::string& workspace_id,
                                                                                   const std::string& user_id) {
  return db_->with_read([&](Connection& conn) {
    return query_body<WorkspaceMemberRecord>(
        conn, "SELECT body FROM workspace_members WHERE organisation_id = ?1 AND workspace_id = ?2 AND user_id = ?3",
        {sv(organisation_id), sv(workspace_id), sv(user_id)});
  });
}

StoreResult<Page<WorkspaceMemberRecord>> SqliteWorkspaceStore::list_members(const std::string& organisation_id,
                                                                            const std::string& workspace_id,
                                                                            const PageRequest& page) {
  auto rows = db_->with_read([&](Connection& conn) {
    return query_bodies<WorkspaceMemberRecord>(
        conn,
        "SELECT body FROM workspace_members WHERE organisation_id = ?1 AND workspace_id = ?2 "
        "AND (?3 IS NULL OR user_id > ?3) ORDER BY user_id LIMIT ?4",
        {sv(organisation_id), sv(workspace_id), opt_param(page.cursor), fetch_count(page.limit)});
  });
  if (!rows) return fail(rows.error());
  return trim_page(std::move(*rows), page.limit, [](const WorkspaceMemberRecord& m) { return m.user_id; });
}

StoreResult<std::uint32_t> SqliteWorkspaceStore::count_members(const std::string& organisation_id,
                                                               const std::string& workspace_id) {
  return db_->with_read([&](Connection& conn) {
    return count(conn, "SELECT COUNT(*) FROM workspace_members WHERE organisation_id = ?1 AND workspace_id = ?2",
                 {sv(organisation_id), sv(workspace_id)});
  });
}

StoreResult<std::uint32_t> SqliteWorkspaceStore::count_user_members(const std::string& organisation_id,
                                                                    const std::string& workspace_id) {
  return db_->with_read([&](Connection& conn) {
    return count(conn,
                 "SELECT COUNT(*) FROM workspace_members WHERE organisation_id = ?1 AND workspace_id = ?2 "
                 "AND COALESCE(json_extract(body, '$.member_type'), 'user') = 'user'",
                 {sv(organisation_id), sv(workspace_id)});
  });
}

StoreResult<std::vector<WorkspaceMemberRecord>> SqliteWorkspaceStore::list_user_memberships(
    const std::string& organisation_id, const std::string& user_id) {
  return db_->with_read([&](Connection& conn) {
    return query_bodies<WorkspaceMemberRecord>(
        conn, "SELECT body FROM workspace_members WHERE organisation_id = ?1 AND user_id = ?2 ORDER BY workspace_id",
        {sv(organisation_id), sv(user_id)});
  });
}

StoreResult<void> SqliteWorkspaceStore::put_member(std::span<const WorkspaceMemberRecord> members,
                                                   std::span<const OutboxEvent> events,
                                                   std::span<const AuditRecord> audit) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    for (const auto& member : members) RUK_CHECK(write_member_row(conn, member));
    RUK_CHECK(write_audit_rows(conn, audit, db_->clock()));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<void> SqliteWorkspaceStore::add_members(std::span<const WorkspaceMemberRecord> members,
                                                    std::span<const OutboxEvent> events,
                                                    std::span<const AuditRecord> audit) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    for (const auto& member : members) {
      // In the write's transaction: no other writer adds the person between this look and the insert.
      auto present = count(
          conn, "SELECT COUNT(*) FROM workspace_members WHERE organisation_id = ?1 AND workspace_id = ?2 AND user_id = ?3",
          {sv(member.organisation_id), sv(member.workspace_id), sv(member.user_id)});
      if (!present) return fail(present.error());
      if (*present > 0) return fail(StoreError::conflict("space member"));
    }
    for (const auto& member : members) RUK_CHECK(write_member_row(conn, member));
    RUK_CHECK(write_audit_rows(conn, audit, db_->clock()));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<void> SqliteWorkspaceStore::remove_member(const std::string& organisation_id,
                                                      const std::string& workspace_id, const std::string& user_id,
                                                      std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "DELETE FROM workspace_members WHERE organisation_id = ?1 AND workspace_id = ?2 AND user_id = ?3",
        {sv(organisation_id), sv(workspace_id), sv(user_id)}));
    return sqlite_append_outbox(conn, events);
  });
}

}  // namespace ruk::store::sqlite
