// Conversations, their message logs and their single run claim.
#include "ruk/core/store/sqlite/conversation_store.hpp"

#include "ruk/core/store/sqlite/rows.hpp"
#include "ruk/core/store/sqlite/sqlite_database.hpp"

namespace ruk::store::sqlite {

namespace {

StoreResult<std::optional<StoredClaim>> read_claim_row(Connection& conn, const std::string& organisation_id,
                                                       const std::string& conversation_id) {
  return query_body<StoredClaim>(
      conn, "SELECT body FROM conversation_runs WHERE organisation_id = ?1 AND conversation_id = ?2",
      {std::string_view(organisation_id), std::string_view(conversation_id)});
}

StoreResult<void> write_claim_row(Connection& conn, const std::string& organisation_id,
                                  const std::string& conversation_id, const StoredClaim& claim) {
  const std::string body = write_body(claim);
  RUK_CHECK(conn.execute(
      "INSERT OR REPLACE INTO conversation_runs (organisation_id, conversation_id, run_id, body) "
      "VALUES (?1, ?2, ?3, ?4)",
      {std::string_view(organisation_id), std::string_view(conversation_id), std::string_view(claim.run_id),
       std::string_view(body)}));
  return {};
}

}  // namespace

StoreResult<void> SqliteConversationStore::put_conversation(const ConversationRecord& record,
                                                            std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(write_conversation_row(conn, record));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<void> SqliteConversationStore::insert_conversation(const ConversationRecord& record) {
  return db_->with_write([&](Connection& conn) { return write_conversation_row(conn, record); });
}

StoreResult<std::optional<ConversationRecord>> SqliteConversationStore::get_conversation(
    const std::string& organisation_id, const std::string& conversation_id) {
  return db_->with_read(
      [&](Connection& conn) { return read_conversation_row(conn, organisation_id, conversation_id); });
}

StoreResult<Page<ConversationRecord>> SqliteConversationStore::list_user_conversations(
    const std::string& organisation_id, const std::string& workspace_id, const std::string& user_id,
    const PageRequest& page) {
  auto rows = db_->with_read([&](Connection& conn) {
    return query_bodies<ConversationRecord>(
        conn,
        "SELECT body FROM conversations WHERE organisation_id = ?1 AND user_id = ?2 AND workspace_id = ?3 "
        "AND (?4 IS NULL OR id < ?4) ORDER BY id DESC LIMIT ?5",
        {std::string_view(organisation_id), std::string_view(user_id), std::string_view(workspace_id),
         opt_param(page.cursor), fetch_count(page.limit)});
  });
  if (!rows) return fail(rows.error());
  return trim_page(std::move(*rows), page.limit, [](const ConversationRecord& c) { return c.id; });
}

StoreResult<std::vector<ConversationRecord>> SqliteConversationStore::list_conversations_of_user(
    const std::string& organisation_id, const std::string& user_id) {
  return db_->with_read([&](Connection& conn) {
    return query_bodies<ConversationRecord>(
        conn, "SELECT body FROM conversations WHERE organisation_id = ?1 AND user_id = ?2 ORDER BY id",
        {std::string_view(organisation_id), std::string_view(user_id)});
  });
}

StoreResult<void> SqliteConversationStore::set_reply_state(const std::string& organisation_id,
                                                           const std::string& conversation_id,
                                                           const ReplyStats& stats) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    auto record = RUK_TRY(read_conversation_row(conn, organisation_id, conversation_id));
    if (!record) return {};
    record->reply_stats = stats;
    return write_conversation_row(conn, *record);
  });
}

StoreResult<bool> SqliteConversationStore::clear_conversation_agent(const std::string& organisation_id,
                                                                    const std::string& conversation_id,
                                                                    const std::string& agent_id) {
  return db_->with_write([&](Connection& conn) -> StoreResult<bool> {
    auto record = RUK_TRY(read_conversation_row(conn, organisation_id, conversation_id));
    if (!record || record->agent_id != agent_id) return false;
    record->agent_id.reset();
    RUK_CHECK(write_conversation_row(conn, *record));
    return true;
  });
}

StoreResult<void> SqliteConversationStore::append_message(const std::string& organisation_id,
                                                          const std::string& conversation_id,
                                                          const StoredMessage& message) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    auto holder = RUK_TRY(query_text(
        conn, "SELECT id FROM conversation_messages WHERE organisation_id = ?1 AND conversation_id = ?2 AND seq = ?3",
        {std::string_view(organisation_id), std::string_view(conversation_id), message.seq}));
    if (holder) {
      if (*holder == message.id) return {};
      return fail(StoreError::conflict("conversation message"));
    }
    const std::string body = write_body(message);
    RUK_CHECK(conn.execute(
        "INSERT INTO conversation_messages (organisation_id, conversation_id, seq, id, body) VALUES (?1, ?2, ?3, ?4, ?5)",
        {std::string_view(organisation_id), std::string_view(conversation_id), message.seq,
         std::string_view(message.id), std::string_view(body)}));
    return {};
  });
}

StoreResult<std::optional<StoredMessage>> SqliteConversationStore::get_last_message(
    const std::string& organisation_id, const std::string& conversation_id) {
  return db_->with_read([&](Connection& conn) {
    return query_body<StoredMessage>(conn,
                                     "SELECT body FROM conversation_messages WHERE organisation_id = ?1 "
                                     "AND conversation_id = ?2 ORDER BY seq DESC LIMIT 1",
                                     {std::string_view(organisation_id), std::string_view(conversation_id)});
  });
}

StoreResult<std::vector<StoredMessage>> SqliteConversationStore::list_messages(const std::string& organisation_id,
                                                                               const std::string& conversation_id) {
  return db_->with_read([&](Connection& conn) {
    return query_bodies<StoredMessage>(
        conn,
        "SELECT body FROM conversation_messages WHERE organisation_id = ?1 AND conversation_id = ?2 ORDER BY seq",
        {std::string_view(organisation_id), std::string_view(conversation_id)});
  });
}

StoreResult<std::optional<StoredMessage>> SqliteConversationStore::get_message(const std::string& organisation_id,
                                                                               const std::string& conversation_id,
                                                                               std::int64_t seq) {
  return db_->with_read([&](Connection& conn) {
    return query_body<StoredMessage>(
        conn,
        "SELECT body FROM conversation_messages WHERE organisation_id = ?1 AND conversation_id = ?2 AND seq = ?3",
        {std::string_view(organisation_id), std::string_view(conversation_id), seq});
  });
}

StoreResult<std::optional<StoredMessage>> SqliteConversationStore::find_message(const std::string& organisation_id,
                                                                                const std::string& conversation_id,
                                                                                const std::string& message_id) {
  return db_->with_read([&](Connection& conn) {
    return query_body<StoredMessage>(conn,
                                     "SELECT body FROM conversation_messages WHERE organisation_id = ?1 "
                                     "AND conversation_id = ?2 AND id = ?3 ORDER BY seq LIMIT 1",
                                     {std::string_view(organisation_id), std::string_view(conversation_id),
                                      std::string_view(message_id)});
  });
}

StoreResult<std::vector<StoredMessage>> SqliteConversationStore::list_latest_messages(
    const std::string& organisation_id, const std::string& conversation_id, std::uint32_t limit) {
  return db_->with_read([&](Connection& conn) {
    return query_bodies<StoredMessage>(conn,
                                       "SELECT body FROM conversation_messages WHERE organisation_id = ?1 "
                                       "AND conversation_id = ?2 ORDER BY seq DESC LIMIT ?3",
                                       {std::string_view(organisation_id), std::string_view(conversation_id),
                                        std::int64_t{limit}});
  });
}

StoreResult<std::vector<StoredMessage>> SqliteConversationStore::list_first_messages(const std::string& organisation_id,
                                                                                     const std::string& conversation_id,
                                                                                     std::uint32_t limit) {
  return db_->with_read([&](Connection& conn) {
    return query_bodies<StoredMessage>(conn,
                                       "SELECT body FROM conversation_messages WHERE organisation_id = ?1 "
                                       "AND conversation_id = ?2 ORDER BY seq LIMIT ?3",
                                       {std::string_view(organisation_id), std::string_view(conversation_id),
                                        std::int64_t{limit}});
  });
}

// ---- the run claim ----

StoreResult<std::optional<StoredClaim>> SqliteConversationStore::claim_conversation_run(
    const std::string& organisation_id, const std::string& conversation_id, const StoredClaim& claim) {
  return db_->with_write([&](Connection& conn) -> StoreResult<std::optional<StoredClaim>> {
    auto held = RUK_TRY(read_claim_row(conn, organisation_id, conversation_id));
    if (!held) {
      RUK_CHECK(write_claim_row(conn, organisation_id, conversation_id, claim));
      return std::optional<StoredClaim>{};
    }
    if (held->run_id == claim.run_id) return std::optional<StoredClaim>{};
    return held;
  });
}

StoreResult<void> SqliteConversationStore::delete_conversation_run(const std::string& organisation_id,
                                                                   const std::string& conversation_id,
                                                                   const std::string& run_id) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "DELETE FROM conversation_runs WHERE organisation_id = ?1 AND conversation_id = ?2 AND run_id = ?3",
        {std::string_view(organisation_id), std::string_view(conversation_id), std::string_view(run_id)}));
    return {};
  });
}

StoreResult<void> SqliteConversationStore::release_conversation_claim(const std::string& organisation_id,
                                                                      const std::string& conversation_id,
                                                                      const StoredClaim& claim) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    auto held = RUK_TRY(read_claim_row(conn, organisation_id, conversation_id));
    if (held && held->run_id == claim.run_id && held->claimed_at == claim.claimed_at) {
      RUK_CHECK(conn.execute("DELETE FROM conversation_runs WHERE organisation_id = ?1 AND conversation_id = ?2",
                             {std::string_view(organisation_id), std::string_view(conversation_id)}));
    }
    return {};
  });
}

StoreResult<bool> SqliteConversationStore::renew_conversation_run(const std::string& organisation_id,
                                                                  const std::string& conversation_id,
                                                                  const std::string& run_id) {
  return db_->with_write([&](Connection& conn) -> StoreResult<bool> {
    auto held = RUK_TRY(read_claim_row(conn, organisation_id, conversation_id));
    if (!held || held->run_id != run_id) return false;
    held->claimed_at = db_->now();
    RUK_CHECK(write_claim_row(conn, organisation_id, conversation_id, *held));
    return true;
  });
}

}  // namespace ruk::store::sqlite
