#include "ruk/core/store/sqlite/content_rows.hpp"

#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/name_key.hpp"

namespace ruk::store::sqlite {

namespace {

std::string_view sv(const std::string& s) { return s; }

}  // namespace

StoreResult<void> write_workspace_row(Connection& conn, const WorkspaceRecord& r) {
  const std::string body = write_body(r);
  RUK_CHECK(conn.execute("INSERT OR REPLACE INTO workspaces (organisation_id, id, body) VALUES (?1, ?2, ?3)",
                         {sv(r.organisation_id), sv(r.id), sv(body)}));
  return {};
}

StoreResult<void> write_workspace_name_row(Connection& conn, const WorkspaceRecord& r) {
  const std::string key = make_name_key(r.name);
  RUK_CHECK(conn.execute(
      "INSERT OR REPLACE INTO workspace_names (organisation_id, name_key, workspace_id) VALUES (?1, ?2, ?3)",
      {sv(r.organisation_id), sv(key), sv(r.id)}));
  return {};
}

StoreResult<void> write_member_row(Connection& conn, const WorkspaceMemberRecord& r) {
  const std::string body = write_body(r);
  RUK_CHECK(conn.execute(
      "INSERT OR REPLACE INTO workspace_members (organisation_id, workspace_id, user_id, body) VALUES (?1, ?2, ?3, ?4)",
      {sv(r.organisation_id), sv(r.workspace_id), sv(r.user_id), sv(body)}));
  return {};
}

StoreResult<void> write_folder_row(Connection& conn, const FolderRecord& r) {
  const std::string body = write_body(r);
  RUK_CHECK(conn.execute(
      "INSERT OR REPLACE INTO folders (organisation_id, workspace_id, id, body) VALUES (?1, ?2, ?3, ?4)",
      {sv(r.organisation_id), sv(r.workspace_id), sv(r.id), sv(body)}));
  return {};
}

StoreResult<void> write_file_row(Connection& conn, const FileRecord& r) {
  const std::string body = write_body(r);
  RUK_CHECK(conn.execute("INSERT OR REPLACE INTO files (organisation_id, workspace_id, id, body) VALUES (?1, ?2, ?3, ?4)",
                         {sv(r.organisation_id), sv(r.workspace_id), sv(r.id), sv(body)}));
  return {};
}

StoreResult<void> write_listing_row(Connection& conn, const EntryRow& r) {
  const std::string body = write_body(r);
  RUK_CHECK(conn.execute(
      "INSERT OR REPLACE INTO listings (organisation_id, workspace_id, parent_id, kind, name_key, id, body) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      {sv(r.organisation_id), sv(r.workspace_id), sv(r.parent_id), kind_column(r.kind), sv(r.name_key), sv(r.id),
       sv(body)}));
  return {};
}

StoreResult<void> write_file_version_row(Connection& conn, const FileVersionRecord& r) {
  const std::string body = write_body(r);
  RUK_CHECK(conn.execute(
      "INSERT OR REPLACE INTO file_versions (organisation_id, file_id, version, object_key, body) "
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      {sv(r.organisation_id), sv(r.file_id), std::int64_t{r.version}, sv(r.object_key), sv(body)}));
  return {};
}

StoreResult<void> write_trash_row(Connection& conn, const TrashRecord& r) {
  const std::string body = write_body(r);
  const std::string due_day = created_day(r.purge_after);
  RUK_CHECK(conn.execute(
      "INSERT OR REPLACE INTO trash (organisation_id, workspace_id, id, trashed_at_ns, due_day, body) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      {sv(r.organisation_id), sv(r.workspace_id), sv(r.id), r.trashed_at.unix_nanos(), sv(due_day), sv(body)}));
  return {};
}

StoreResult<void> write_pending_scan_row(Connection& conn, const PendingScan& r) {
  const std::string body = write_body(r);
  RUK_CHECK(conn.execute("INSERT OR REPLACE INTO pending_scans (version_id, body) VALUES (?1, ?2)",
                         {sv(r.version_id), sv(body)}));
  return {};
}

StoreResult<void> write_pending_object_row(Connection& conn, const PendingObject& r) {
  const std::string body = write_body(r);
  const std::string day = created_day(r.created_at);
  RUK_CHECK(conn.execute("INSERT OR REPLACE INTO pending_objects (object_key, created_day, body) VALUES (?1, ?2, ?3)",
                         {sv(r.object_key), sv(day), sv(body)}));
  return {};
}

StoreResult<void> write_queued_message_row(Connection& conn, const QueuedMessageRecord& r) {
  const std::string body = write_body(r);
  RUK_CHECK(conn.execute(
      "INSERT OR REPLACE INTO conversation_queue (organisation_id, conversation_id, id, started_run_id, body) "
      "VALUES (?1, ?2, ?3, NULL, ?4)",
      {sv(r.organisation_id), sv(r.conversation_id), sv(r.id), sv(body)}));
  return {};
}

StoreResult<void> write_queue_pause_row(Connection& conn, const std::string& organisation_id,
                                        const std::string& conversation_id, QueuePauseReason reason) {
  const std::string text = write_pause_reason(reason);
  RUK_CHECK(conn.execute(
      "INSERT OR REPLACE INTO conversation_queue_state (organisation_id, conversation_id, paused_reason) "
      "VALUES (?1, ?2, ?3)",
      {sv(organisation_id), sv(conversation_id), sv(text)}));
  return {};
}

StoreResult<void> write_fork_row(Connection& conn, const std::string& organisation_id,
                                 const std::string& conversation_id, const ForkRecord& r) {
  const std::string body = write_body(r);
  RUK_CHECK(conn.execute(
      "INSERT OR REPLACE INTO conversation_forks (organisation_id, conversation_id, fork_seq, variant, body) "
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      {sv(organisation_id), sv(conversation_id), r.fork_seq, std::int64_t{r.variant}, sv(body)}));
  return {};
}

StoreResult<void> write_feedback_row(Connection& conn, const std::string& organisation_id,
                                     const std::string& conversation_id, const FeedbackRecord& r) {
  const std::string body = write_body(r);
  RUK_CHECK(conn.execute(
      "INSERT OR REPLACE INTO conversation_feedback (organisation_id, conversation_id, message_id, user_id, body) "
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      {sv(organisation_id), sv(conversation_id), sv(r.message_id), sv(r.user_id), sv(body)}));
  return {};
}

}  // namespace ruk::store::sqlite
