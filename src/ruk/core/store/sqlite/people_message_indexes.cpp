// Messages by author, mentions of people, emoji reactions, and the removal of a conversation's
// people rows.
#include "ruk/core/store/sqlite/people_store.hpp"

#include "ruk/core/store/sqlite/rows.hpp"
#include "ruk/core/store/sqlite/sqlite_database.hpp"

namespace ruk::store::sqlite {

namespace {

std::string_view sv(const std::string& s) { return s; }

StoreResult<void> index_author(Connection& conn, const MessageIndexEntry& e, const std::string& user_id,
                               std::int64_t authored, std::int64_t acted_for) {
  RUK_CHECK(conn.execute(
      "INSERT INTO messages_by_author (organisation_id, user_id, conversation_id, message_id, authored, acted_for, "
      "created_ns) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (organisation_id, user_id, conversation_id, "
      "message_id) DO UPDATE SET authored = max(authored, excluded.authored), "
      "acted_for = max(acted_for, excluded.acted_for)",
      {sv(e.organisation_id), sv(user_id), sv(e.conversation_id), sv(e.message_id), authored, acted_for,
       e.created_at.unix_nanos()}));
  return {};
}

}  // namespace

StoreResult<void> SqlitePeopleStore::record_authored_message(const MessageIndexEntry& entry) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    if (entry.author_user_id) RUK_CHECK(index_author(conn, entry, *entry.author_user_id, 1, 0));
    if (entry.acted_for_user_id) RUK_CHECK(index_author(conn, entry, *entry.acted_for_user_id, 0, 1));
    for (const auto& user : entry.mentioned_user_ids)
      RUK_CHECK(conn.execute(
          "INSERT OR REPLACE INTO mentions_by_user (organisation_id, user_id, conversation_id, message_id, "
          "mentioned_ns) VALUES (?1, ?2, ?3, ?4, ?5)",
          {sv(entry.organisation_id), sv(user), sv(entry.conversation_id), sv(entry.message_id),
           entry.created_at.unix_nanos()}));
    return {};
  });
}

StoreResult<std::vector<AuthoredMessage>> SqlitePeopleStore::list_authored_messages(const std::string& organisation_id,
                                                                                    const std::string& user_id) {
  return db_->with_read([&](Connection& conn) -> StoreResult<std::vector<AuthoredMessage>> {
    std::vector<AuthoredMessage> out;
    RUK_CHECK(conn.query(
        "SELECT conversation_id, message_id, authored, acted_for, created_ns FROM messages_by_author "
        "WHERE organisation_id = ?1 AND user_id = ?2 ORDER BY conversation_id, message_id",
        {sv(organisation_id), sv(user_id)}, [&](const Row& row) -> StoreResult<bool> {
          AuthoredMessage m;
          m.conversation_id = RUK_TRY(row.text(0));
          m.message_id = RUK_TRY(row.text(1));
          m.authored = RUK_TRY(row.i64(2)) != 0;
          m.acted_for = RUK_TRY(row.i64(3)) != 0;
          m.created_at = Instant::from_unix_nanos(RUK_TRY(row.i64(4)));
          out.push_back(std::move(m));
          return true;
        }));
    return out;
  });
}

StoreResult<void> SqlitePeopleStore::delete_user_message_indexes(const std::string& organisation_id,
                                                                 const std::string& user_id) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute("DELETE FROM messages_by_author WHERE organisation_id = ?1 AND user_id = ?2",
                           {sv(organisation_id), sv(user_id)}));
    RUK_CHECK(conn.execute("DELETE FROM mentions_by_user WHERE organisation_id = ?1 AND user_id = ?2",
                           {sv(organisation_id), sv(user_id)}));
    return {};
  });
}

StoreResult<void> SqlitePeopleStore::delete_mentions(const std::string& organisation_id,
                                                     std::span<const UserMention> mentions) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    for (const auto& m : mentions)
      RUK_CHECK(conn.execute(
          "DELETE FROM mentions_by_user WHERE organisation_id = ?1 AND user_id = ?2 AND conversation_id = ?3 "
          "AND message_id = ?4",
          {sv(organisation_id), sv(m.user_id), sv(m.conversation_id), sv(m.message_id)}));
    return {};
  });
}

StoreResult<void> SqlitePeopleStore::delete_conversation_people(const ConversationRecord& conversation) {
  static constexpr const char* kTables[] = {"conversation_participants", "conversation_member_entries",
                                            "conversations_by_workspace", "message_reactions",
                                            "messages_by_author",        "mentions_by_user"};
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    for (const char* table : kTables) {
      const std::string sql =
          std::string("DELETE FROM ") + table + " WHERE organisation_id = ?1 AND conversation_id = ?2";
      RUK_CHECK(conn.execute(sql, {sv(conversation.organisation_id), sv(conversation.id)}));
    }
    return {};
  });
}

StoreResult<std::vector<ReactionRecord>> SqlitePeopleStore::list_reactions(const std::string& organisation_id,
                                                                           const std::string& conversation_id) {
  return db_->with_read([&](Connection& conn) -> StoreResult<std::vector<ReactionRecord>> {
    std::vector<ReactionRecord> out;
    RUK_CHECK(conn.query(
        "SELECT message_id, participant_key, emoji, reacted_ns FROM message_reactions WHERE organisation_id = ?1 "
        "AND conversation_id = ?2 ORDER BY message_id, participant_key, emoji",
        {sv(organisation_id), sv(conversation_id)}, [&](const Row& row) -> StoreResult<bool> {
          ReactionRecord r;
          r.organisation_id = organisation_id;
          r.conversation_id = conversation_id;
          r.message_id = RUK_TRY(row.text(0));
          r.participant_key = RUK_TRY(row.text(1));
          r.emoji = RUK_TRY(row.text(2));
          r.reacted_at = Instant::from_unix_nanos(RUK_TRY(row.i64(3)));
          out.push_back(std::move(r));
          return true;
        }));
    return out;
  });
}

StoreResult<void> SqlitePeopleStore::put_reaction(const ReactionRecord& r, std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO message_reactions (organisation_id, conversation_id, message_id, participant_key, "
        "emoji, reacted_ns) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        {sv(r.organisation_id), sv(r.conversation_id), sv(r.message_id), sv(r.participant_key), sv(r.emoji),
         r.reacted_at.unix_nanos()}));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<void> SqlitePeopleStore::delete_reaction(const ReactionRecord& r, std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "DELETE FROM message_reactions WHERE organisation_id = ?1 AND conversation_id = ?2 AND message_id = ?3 "
        "AND participant_key = ?4 AND emoji = ?5",
        {sv(r.organisation_id), sv(r.conversation_id), sv(r.message_id), sv(r.participant_key), sv(r.emoji)}));
    return sqlite_append_outbox(conn, events);
  });
}

}  // namespace ruk::store::sqlite
