// Conversation participants, a person's member entries and the space's conversation index, and
// the backfill helpers of older conversations; the organisation's conversations listed by id.
#include "ruk/core/store/sqlite/people_store.hpp"

#include <algorithm>

#include "ruk/core/store/sqlite/rows.hpp"
#include "ruk/core/store/sqlite/sqlite_database.hpp"

namespace ruk::store::sqlite {

namespace {

std::string_view sv(const std::string& s) { return s; }

StoreResult<std::optional<ParticipantRecord>> read_participant(Connection& conn, const std::string& organisation_id,
                                                               const std::string& conversation_id,
                                                               const std::string& key) {
  return query_body<ParticipantRecord>(conn,
                                       "SELECT body FROM conversation_participants WHERE organisation_id = ?1 "
                                       "AND conversation_id = ?2 AND participant_key = ?3",
                                       {sv(organisation_id), sv(conversation_id), sv(key)});
}

StoreResult<void> write_participant_row(Connection& conn, const ParticipantRecord& p) {
  const std::string body = write_body(p);
  const std::string key = participant_key(p);
  RUK_CHECK(conn.execute(
      "INSERT OR REPLACE INTO conversation_participants (organisation_id, conversation_id, participant_key, user_id, "
      "body) VALUES (?1, ?2, ?3, ?4, ?5)",
      {sv(p.organisation_id), sv(p.conversation_id), sv(key),
       p.participant_type == ParticipantType::kUser ? Param(sv(p.id)) : Param(nullptr), sv(body)}));
  return {};
}

}  // namespace

StoreResult<std::vector<ParticipantRecord>> SqlitePeopleStore::list_participants(const std::string& organisation_id,
                                                                                 const std::string& conversation_id) {
  return db_->with_read([&](Connection& conn) {
    return query_bodies<ParticipantRecord>(conn,
                                           "SELECT body FROM conversation_participants WHERE organisation_id = ?1 "
                                           "AND conversation_id = ?2 ORDER BY participant_key",
                                           {sv(organisation_id), sv(conversation_id)});
  });
}

StoreResult<std::optional<ParticipantRecord>> SqlitePeopleStore::get_participant(const std::string& organisation_id,
                                                                                 const std::string& conversation_id,
                                                                                 const std::string& participant_key) {
  return db_->with_read(
      [&](Connection& conn) { return read_participant(conn, organisation_id, conversation_id, participant_key); });
}

StoreResult<void> SqlitePeopleStore::put_participants(std::span<const ParticipantRecord> participants,
                                                      std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    for (const auto& p : participants) RUK_CHECK(write_participant_row(conn, p));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<std::vector<std::string>> SqlitePeopleStore::add_missing_participants(
    std::span<const ParticipantRecord> participants) {
  return db_->with_write([&](Connection& conn) -> StoreResult<std::vector<std::string>> {
    std::vector<std::string> added;
    for (const auto& p : participants) {
      const std::string key = participant_key(p);
      // The stored record is read as get_participant reads it: an unreadable one fails the call.
      if (RUK_TRY(read_participant(conn, p.organisation_id, p.conversation_id, key))) continue;
      RUK_CHECK(write_participant_row(conn, p));
      added.push_back(key);
    }
    return added;
  });
}

StoreResult<bool> SqlitePeopleStore::update_participant_if_present(const std::string& organisation_id,
                                                                   const std::string& conversation_id,
                                                                   const std::string& participant_key,
                                                                   ParticipantState state, Instant at,
                                                                   std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<bool> {
    auto stored = RUK_TRY(read_participant(conn, organisation_id, conversation_id, participant_key));
    if (!stored) return false;
    stored->state = state;
    stored->updated_at = at;
    RUK_CHECK(write_participant_row(conn, *stored));
    RUK_CHECK(sqlite_append_outbox(conn, events));
    return true;
  });
}

StoreResult<std::vector<UserParticipation>> SqlitePeopleStore::list_user_participations(
    const std::string& organisation_id, const std::string& user_id) {
  auto records = db_->with_read([&](Connection& conn) {
    return query_bodies<ParticipantRecord>(
        conn, "SELECT body FROM conversation_participants WHERE organisation_id = ?1 AND user_id = ?2",
        {sv(organisation_id), sv(user_id)});
  });
  if (!records) return fail(records.error());
  std::vector<UserParticipation> out;
  out.reserve(records->size());
  for (auto& p : *records) out.push_back(UserParticipation{p.workspace_id, p.conversation_id, p.state});
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return std::tie(a.workspace_id, a.conversation_id) < std::tie(b.workspace_id, b.conversation_id);
  });
  return out;
}

StoreResult<std::optional<ConversationMemberEntry>> SqlitePeopleStore::get_member_entry(
    const std::string& organisation_id, const std::string& workspace_id, const std::string& user_id,
    const std::string& conversation_id) {
  static const std::string kSql = std::string("SELECT ") + kMemberEntryColumns +
                                  " FROM conversation_member_entries WHERE organisation_id = ?1 AND workspace_id = ?2 "
                                  "AND user_id = ?3 AND conversation_id = ?4";
  return db_->with_read([&](Connection& conn) -> StoreResult<std::optional<ConversationMemberEntry>> {
    std::optional<ConversationMemberEntry> out;
    RUK_CHECK(conn.query(kSql, {sv(organisation_id), sv(workspace_id), sv(user_id), sv(conversation_id)},
                         [&](const Row& row) -> StoreResult<bool> {
                           out = RUK_TRY(member_entry_from_row(row));
                           return false;
                         }));
    return out;
  });
}

StoreResult<void> SqlitePeopleStore::put_workspace_conversation(const std::string& organisation_id,
                                                                const std::string& workspace_id,
                                                                const std::string& conversation_id,
                                                                Instant last_message_at) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO conversations_by_workspace (organisation_id, workspace_id, conversation_id, "
        "last_message_ns) VALUES (?1, ?2, ?3, ?4)",
        {sv(organisation_id), sv(workspace_id), sv(conversation_id), last_message_at.unix_nanos()}));
    return {};
  });
}

StoreResult<TouchCounts> SqlitePeopleStore::touch_workspace_conversation(const ConversationTouch& touch) {
  const std::int64_t n = touch.at.unix_nanos();
  const std::int64_t interval = std::max<std::int64_t>(touch.min_interval.count(), 0);
  std::int64_t threshold = 0;
  if (__builtin_sub_overflow(n, interval, &threshold)) threshold = INT64_MIN;
  return db_->with_write([&](Connection& conn) -> StoreResult<TouchCounts> {
    TouchCounts counts;
    for (const auto& user : touch.user_ids) {
      const auto changed = RUK_TRY(conn.execute(
          "UPDATE conversation_member_entries SET last_message_ns = ?1 WHERE organisation_id = ?2 "
          "AND workspace_id = ?3 AND user_id = ?4 AND conversation_id = ?5 AND last_message_ns < ?1 "
          "AND last_message_ns <= ?6",
          {n, sv(touch.organisation_id), sv(touch.workspace_id), sv(user), sv(touch.conversation_id), threshold}));
      (changed > 0 ? counts.touched : counts.skipped) += 1;
    }
    if (touch.update_workspace_index) {
      std::optional<std::int64_t> old;
      RUK_CHECK(conn.query(
          "SELECT last_message_ns FROM conversations_by_workspace WHERE organisation_id = ?1 AND conversation_id = ?2",
          {sv(touch.organisation_id), sv(touch.conversation_id)}, [&](const Row& row) -> StoreResult<bool> {
            old = RUK_TRY(row.i64(0));
            return false;
          }));
      // N - O at full width: when N is later the unsigned difference is exact, however far apart.
      const bool moves = !old || (n > *old && static_cast<std::uint64_t>(n) - static_cast<std::uint64_t>(*old) >=
                                                  static_cast<std::uint64_t>(interval));
      if (!moves) {
        counts.skipped += 1;
      } else {
        RUK_CHECK(conn.execute(
            "INSERT OR REPLACE INTO conversations_by_workspace (organisation_id, workspace_id, conversation_id, "
            "last_message_ns) VALUES (?1, ?2, ?3, ?4)",
            {sv(touch.organisation_id), sv(touch.workspace_id), sv(touch.conversation_id), n}));
        counts.touched += 1;
      }
    }
    return counts;
  });
}

StoreResult<bool> SqlitePeopleStore::backfill_conversation(const std::string& organisation_id,
                                                           const std::string& conversation_id,
                                                           const ConversationBackfill& backfill) {
  return db_->with_write([&](Connection& conn) -> StoreResult<bool> {
    auto record = RUK_TRY(read_conversation_row(conn, organisation_id, conversation_id));
    if (!record) return false;
    record->visibility = backfill.visibility;
    record->created_by = backfill.created_by;
    record->status = backfill.status;
    if (backfill.last_message_at) record->last_message_at = backfill.last_message_at;
    RUK_CHECK(write_conversation_row(conn, *record));
    return true;
  });
}

StoreResult<bool> SqlitePeopleStore::message_at_seq_has_id(const std::string& organisation_id,
                                                           const std::string& conversation_id, std::int64_t seq,
                                                           const std::string& message_id) {
  auto id = db_->with_read([&](Connection& conn) {
    return query_text(conn,
                      "SELECT id FROM conversation_messages WHERE organisation_id = ?1 AND conversation_id = ?2 "
                      "AND seq = ?3",
                      {sv(organisation_id), sv(conversation_id), seq});
  });
  if (!id) return fail(id.error());
  return id->has_value() && **id == message_id;
}

StoreResult<void> SqlitePeopleStore::remove_user_participant(const ConversationRecord& conversation,
                                                             const std::string& user_id,
                                                             std::span<const OutboxEvent> events) {
  const std::string key = "user:" + user_id;
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "DELETE FROM conversation_participants WHERE organisation_id = ?1 AND conversation_id = ?2 "
        "AND participant_key = ?3",
        {sv(conversation.organisation_id), sv(conversation.id), sv(key)}));
    RUK_CHECK(conn.execute(
        "DELETE FROM conversation_member_entries WHERE organisation_id = ?1 AND conversation_id = ?2 AND user_id = ?3",
        {sv(conversation.organisation_id), sv(conversation.id), sv(user_id)}));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<Page<ConversationRecord>> SqlitePeopleStore::list_organisation_conversations(
    const std::string& organisation_id, const PageRequest& page) {
  auto rows = db_->with_read([&](Connection& conn) {
    return query_bodies<ConversationRecord>(
        conn,
        "SELECT body FROM conversations WHERE organisation_id = ?1 AND (?2 IS NULL OR id > ?2) ORDER BY id LIMIT ?3",
        {std::string_view(organisation_id), opt_param(page.cursor), fetch_count(page.limit)});
  });
  if (!rows) return fail(rows.error());
  return trim_page(std::move(*rows), page.limit, [](const ConversationRecord& c) { return c.id; });
}

}  // namespace ruk::store::sqlite
