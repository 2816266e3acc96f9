// The state beside a conversation's log: the queue of waiting messages, forks, feedback, and
// whole-conversation writes and deletion.
#include "ruk/core/store/sqlite/conversation_ux_store.hpp"

#include <algorithm>

#include "ruk/core/store/sqlite/content_rows.hpp"
#include "ruk/core/store/sqlite/rows.hpp"
#include "ruk/core/store/sqlite/sqlite_database.hpp"

namespace ruk::store::sqlite {

namespace {

std::string_view sv(const std::string& s) { return s; }

struct QueueRow {
  QueuedMessageRecord record;
  std::optional<std::string> started_run_id;
};

StoreResult<std::optional<QueueRow>> read_queue_row(Connection& conn, const std::string& organisation_id,
                                                    const std::string& conversation_id, const std::string& id) {
  std::optional<QueueRow> out;
  RUK_CHECK(conn.query(
      "SELECT body, started_run_id FROM conversation_queue WHERE organisation_id = ?1 AND conversation_id = ?2 "
      "AND id = ?3",
      {sv(organisation_id), sv(conversation_id), sv(id)}, [&](const Row& row) -> StoreResult<bool> {
        QueueRow r;
        r.record = RUK_TRY(read_body<QueuedMessageRecord>(RUK_TRY(row.text(0))));
        r.started_run_id = RUK_TRY(row.opt_text(1));
        out = std::move(r);
        return false;
      }));
  return out;
}

// A waiting message, or none when it is missing or started.
StoreResult<std::optional<QueuedMessageRecord>> read_waiting(Connection& conn, const std::string& organisation_id,
                                                             const std::string& conversation_id,
                                                             const std::string& id) {
  auto row = RUK_TRY(read_queue_row(conn, organisation_id, conversation_id, id));
  if (!row || row->started_run_id) return std::optional<QueuedMessageRecord>{};
  return std::optional<QueuedMessageRecord>(std::move(row->record));
}

}  // namespace

StoreResult<QueueSnapshot> SqliteConversationUxStore::list_queued_messages(const std::string& organisation_id,
                                                                           const std::string& conversation_id) {
  return db_->with_read([&](Connection& conn) -> StoreResult<QueueSnapshot> {
    QueueSnapshot snapshot;
    snapshot.messages = RUK_TRY(query_bodies<QueuedMessageRecord>(
        conn,
        "SELECT body FROM conversation_queue WHERE organisation_id = ?1 AND conversation_id = ?2 "
        "AND started_run_id IS NULL",
        {sv(organisation_id), sv(conversation_id)}));
    std::sort(snapshot.messages.begin(), snapshot.messages.end(), [](const auto& a, const auto& b) {
      return a.position != b.position ? a.position < b.position : a.id < b.id;
    });
    auto reason = RUK_TRY(query_text(
        conn, "SELECT paused_reason FROM conversation_queue_state WHERE organisation_id = ?1 AND conversation_id = ?2",
        {sv(organisation_id), sv(conversation_id)}));
    // An unreadable reason counts as not paused; that is not an error.
    if (reason) {
      if (auto parsed = read_pause_reason(*reason)) snapshot.paused_reason = *parsed;
    }
    return snapshot;
  });
}

StoreResult<void> SqliteConversationUxStore::enqueue_message(const QueuedMessageRecord& record,
                                                             std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(write_queued_message_row(conn, record));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<QueueWriteOutcome> SqliteConversationUxStore::update_queued_message(const QueuedMessageRecord& record,
                                                                                std::int64_t expected_version,
                                                                                std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<QueueWriteOutcome> {
    auto stored = RUK_TRY(read_waiting(conn, record.organisation_id, record.conversation_id, record.id));
    if (!stored) return QueueWriteOutcome::kNotQueued;
    if (stored->version != expected_version) return QueueWriteOutcome::kVersionChanged;
    RUK_CHECK(write_queued_message_row(conn, record));
    RUK_CHECK(sqlite_append_outbox(conn, events));
    return QueueWriteOutcome::kApplied;
  });
}

StoreResult<QueueWriteOutcome> SqliteConversationUxStore::remove_queued_message(const std::string& organisation_id,
                                                                                const std::string& conversation_id,
                                                                                const std::string& message_id,
                                                                                std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<QueueWriteOutcome> {
    const auto deleted = RUK_TRY(conn.execute(
        "DELETE FROM conversation_queue WHERE organisation_id = ?1 AND conversation_id = ?2 AND id = ?3 "
        "AND started_run_id IS NULL",
        {sv(organisation_id), sv(conversation_id), sv(message_id)}));
    if (deleted == 0) return QueueWriteOutcome::kNotQueued;
    RUK_CHECK(sqlite_append_outbox(conn, events));
    return QueueWriteOutcome::kApplied;
  });
}

StoreResult<QueueWriteOutcome> SqliteConversationUxStore::reorder_queue(const std::string& organisation_id,
                                                                        const std::string& conversation_id,
                                                                        std::span<const QueueOrderEntry> entries,
                                                                        std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<QueueWriteOutcome> {
    std::vector<QueuedMessageRecord> messages;
    messages.reserve(entries.size());
    for (const auto& entry : entries) {
      auto stored = RUK_TRY(read_waiting(conn, organisation_id, conversation_id, entry.id));
      if (!stored || stored->version != entry.expected_version) return QueueWriteOutcome::kVersionChanged;
      messages.push_back(std::move(*stored));
    }
    for (std::size_t i = 0; i < messages.size(); ++i) {
      messages[i].position = static_cast<std::int64_t>(i);
      messages[i].version += 1;
      RUK_CHECK(write_queued_message_row(conn, messages[i]));
    }
    RUK_CHECK(sqlite_append_outbox(conn, events));
    return QueueWriteOutcome::kApplied;
  });
}

StoreResult<QueueWriteOutcome> SqliteConversationUxStore::mark_queued_message_started(
    const QueuedMessageRecord& record, const std::string& run_id, std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<QueueWriteOutcome> {
    auto row = RUK_TRY(read_queue_row(conn, record.organisation_id, record.conversation_id, record.id));
    if (!row) return QueueWriteOutcome::kNotQueued;
    if (row->started_run_id)
      return *row->started_run_id == run_id ? QueueWriteOutcome::kApplied : QueueWriteOutcome::kNotQueued;
    if (row->record.version != record.version) return QueueWriteOutcome::kVersionChanged;
    RUK_CHECK(conn.execute(
        "UPDATE conversation_queue SET started_run_id = ?4 WHERE organisation_id = ?1 AND conversation_id = ?2 "
        "AND id = ?3",
        {sv(record.organisation_id), sv(record.conversation_id), sv(record.id), sv(run_id)}));
    RUK_CHECK(sqlite_append_outbox(conn, events));
    return QueueWriteOutcome::kApplied;
  });
}

StoreResult<void> SqliteConversationUxStore::set_queue_paused(const std::string& organisation_id,
                                                              const std::string& conversation_id,
                                                              const std::optional<QueuePauseReason>& reason,
                                                              std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    if (reason) {
      RUK_CHECK(write_queue_pause_row(conn, organisation_id, conversation_id, *reason));
    } else {
      RUK_CHECK(conn.execute(
          "DELETE FROM conversation_queue_state WHERE organisation_id = ?1 AND conversation_id = ?2",
          {sv(organisation_id), sv(conversation_id)}));
    }
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<std::vector<ForkRecord>> SqliteConversationUxStore::list_forks(const std::string& organisation_id,
                                                                           const std::string& conversation_id) {
  return db_->with_read([&](Connection& conn) {
    return query_bodies<ForkRecord>(conn,
                                    "SELECT body FROM conversation_forks WHERE organisation_id = ?1 "
                                    "AND conversation_id = ?2 ORDER BY fork_seq, variant",
                                    {sv(organisation_id), sv(conversation_id)});
  });
}

StoreResult<void> SqliteConversationUxStore::apply_branch_change(const std::string& organisation_id,
                                                                 const std::string& conversation_id,
                                                                 const BranchChange& change,
                                                                 std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    for (std::int64_t seq : change.delete_messages)
      RUK_CHECK(conn.execute(
          "DELETE FROM conversation_messages WHERE organisation_id = ?1 AND conversation_id = ?2 AND seq = ?3",
          {sv(organisation_id), sv(conversation_id), seq}));
    for (const StoredMessage& message : change.put_messages) {
      const std::string body = write_body(message);
      RUK_CHECK(conn.execute(
          "INSERT OR REPLACE INTO conversation_messages (organisation_id, conversation_id, seq, id, body) "
          "VALUES (?1, ?2, ?3, ?4, ?5)",
          {sv(organisation_id), sv(conversation_id), message.seq, sv(message.id), sv(body)}));
    }
    for (const ForkKey& key : change.delete_forks)
      RUK_CHECK(conn.execute(
          "DELETE FROM conversation_forks WHERE organisation_id = ?1 AND conversation_id = ?2 AND fork_seq = ?3 "
          "AND variant = ?4",
          {sv(organisation_id), sv(conversation_id), key.fork_seq, std::int64_t{key.variant}}));
    for (const ForkRecord& fork : change.put_forks) RUK_CHECK(write_fork_row(conn, organisation_id, conversation_id, fork));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<std::vector<FeedbackRecord>> SqliteConversationUxStore::list_user_feedback(
    const std::string& organisation_id, const std::string& conversation_id, const std::string& user_id) {
  return db_->with_read([&](Connection& conn) {
    return query_bodies<FeedbackRecord>(conn,
                                        "SELECT body FROM conversation_feedback WHERE organisation_id = ?1 "
                                        "AND conversation_id = ?2 AND user_id = ?3 ORDER BY message_id",
                                        {sv(organisation_id), sv(conversation_id), sv(user_id)});
  });
}

StoreResult<void> SqliteConversationUxStore::put_feedback(const std::string& organisation_id,
                                                          const std::string& conversation_id,
                                                          const FeedbackRecord& record,
                                                          std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(write_feedback_row(conn, organisation_id, conversation_id, record));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<void> SqliteConversationUxStore::delete_feedback(const std::string& organisation_id,
                                                             const std::string& conversation_id,
                                                             const std::string& message_id, const std::string& user_id,
                                                             std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "DELETE FROM conversation_feedback WHERE organisation_id = ?1 AND conversation_id = ?2 AND message_id = ?3 "
        "AND user_id = ?4",
        {sv(organisation_id), sv(conversation_id), sv(message_id), sv(user_id)}));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<void> SqliteConversationUxStore::put_conversation_record(const ConversationRecord& record,
                                                                     std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    ConversationRecord merged = record;
    if (auto stored = RUK_TRY(read_conversation_row(conn, record.organisation_id, record.id))) {
      keep_append_progress(merged, *stored);
    }
    RUK_CHECK(write_conversation_row(conn, merged));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<std::vector<ConversationSummary>> SqliteConversationUxStore::list_workspace_conversations_of_user(
    const std::string& organisation_id, const std::string& workspace_id, const std::string& user_id) {
  auto records = db_->with_read([&](Connection& conn) {
    return query_bodies<ConversationRecord>(
        conn, "SELECT body FROM conversations WHERE organisation_id = ?1 AND user_id = ?2 AND workspace_id = ?3 "
              "ORDER BY id",
        {sv(organisation_id), sv(user_id), sv(workspace_id)});
  });
  if (!records) return fail(records.error());
  std::vector<ConversationSummary> out;
  out.reserve(records->size());
  for (auto& c : *records) out.push_back(ConversationSummary{std::move(c.id), std::move(c.title), c.pinned});
  return out;
}

StoreResult<void> SqliteConversationUxStore::delete_conversation(const ConversationRecord& record,
                                                                 std::span<const OutboxEvent> events) {
  static constexpr const char* kTables[] = {"conversation_messages", "conversation_runs",  "conversation_queue",
                                            "conversation_queue_state", "conversation_forks", "conversation_feedback"};
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute("DELETE FROM conversations WHERE organisation_id = ?1 AND id = ?2",
                           {sv(record.organisation_id), sv(record.id)}));
    for (const char* table : kTables) {
      const std::string sql =
          std::string("DELETE FROM ") + table + " WHERE organisation_id = ?1 AND conversation_id = ?2";
      RUK_CHECK(conn.execute(sql, {sv(record.organisation_id), sv(record.id)}));
    }
    return sqlite_append_outbox(conn, events);
  });
}

}  // namespace ruk::store::sqlite
