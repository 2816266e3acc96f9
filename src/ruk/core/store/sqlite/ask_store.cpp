// Asks of agents to people, their per-person index and people's agent mutes. The index rows of an
// ask are those of its current recipients: every write that changes the ask rewrites them in the
// same transaction, so a person no longer addressed stops seeing it; they go with the ask.
#include "ruk/core/store/sqlite/ask_store.hpp"

#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/sqlite/rows.hpp"
#include "ruk/core/store/sqlite/sqlite_database.hpp"
#include "ruk/core/store/store_time.hpp"

namespace ruk::store::sqlite {

namespace {

std::string_view sv(const std::string& s) { return s; }

// Replaces the ask's index rows by one per current recipient, inside the caller's transaction.
StoreResult<void> write_recipient_rows(Connection& conn, const AskRecord& ask,
                                       const std::vector<std::string>& recipients) {
  RUK_CHECK(conn.execute("DELETE FROM agent_asks_by_person WHERE organisation_id = ?1 AND ask_id = ?2",
                         {sv(ask.organisation_id), sv(ask.id)}));
  for (const auto& user_id : recipients)
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO agent_asks_by_person (organisation_id, user_id, ask_id) VALUES (?1, ?2, ?3)",
        {sv(ask.organisation_id), sv(user_id), sv(ask.id)}));
  return {};
}

}  // namespace

StoreResult<void> SqliteAskStore::put_ask(const AskRecord& ask, std::span<const OutboxEvent> events) {
  // Written before the transaction so that an unwritable ask touches nothing.
  const std::string body = RUK_TRY(write_body(ask));
  const std::string status(to_text(ask.status));
  const std::int64_t created_at_ns = timestamp_nanos_saturating(ask.created_at);
  const std::vector<std::string> recipients = ask_recipients(ask);
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO agent_asks (organisation_id, ask_id, workspace_id, agent_id, status, created_at_ns, "
        "body) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        {sv(ask.organisation_id), sv(ask.id), sv(ask.workspace_id), sv(ask.agent_id), sv(status), created_at_ns,
         sv(body)}));
    RUK_CHECK(write_recipient_rows(conn, ask, recipients));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<std::optional<AskRecord>> SqliteAskStore::get_ask(const std::string& organisation_id,
                                                              const std::string& ask_id) {
  return db_->with_read([&](Connection& conn) {
    return query_body<AskRecord>(conn, "SELECT body FROM agent_asks WHERE organisation_id = ?1 AND ask_id = ?2",
                                 {sv(organisation_id), sv(ask_id)});
  });
}

StoreResult<bool> SqliteAskStore::transition_ask(const AskRecord& ask, AskStatus expected_status,
                                                 std::span<const OutboxEvent> events) {
  const std::string body = RUK_TRY(write_body(ask));
  const std::string status(to_text(ask.status));
  const std::string expected(to_text(expected_status));
  const std::vector<std::string> recipients = ask_recipients(ask);
  return db_->with_write([&](Connection& conn) -> StoreResult<bool> {
    // The status check and the replacement are one statement: of two racing changes one wins.
    const std::int64_t changed = RUK_TRY(conn.execute(
        "UPDATE agent_asks SET status = ?1, body = ?2 WHERE organisation_id = ?3 AND ask_id = ?4 AND status = ?5",
        {sv(status), sv(body), sv(ask.organisation_id), sv(ask.id), sv(expected)}));
    if (changed == 0) return false;
    RUK_CHECK(write_recipient_rows(conn, ask, recipients));
    RUK_CHECK(sqlite_append_outbox(conn, events));
    return true;
  });
}

StoreResult<std::vector<AskRecord>> SqliteAskStore::list_person_asks(const std::string& organisation_id,
                                                                     const std::string& user_id) {
  return db_->with_read([&](Connection& conn) {
    return query_bodies<AskRecord>(
        conn,
        "SELECT a.body FROM agent_asks_by_person p JOIN agent_asks a "
        "ON a.organisation_id = p.organisation_id AND a.ask_id = p.ask_id "
        "WHERE p.organisation_id = ?1 AND p.user_id = ?2 ORDER BY a.created_at_ns DESC, a.ask_id DESC",
        {sv(organisation_id), sv(user_id)});
  });
}

StoreResult<std::vector<AskRecord>> SqliteAskStore::list_agent_asks_since(const std::string& organisation_id,
                                                                          const std::string& workspace_id,
                                                                          const std::string& agent_id, Instant since) {
  const std::int64_t since_ns = timestamp_nanos_saturating(since);
  return db_->with_read([&](Connection& conn) {
    return query_bodies<AskRecord>(
        conn,
        "SELECT body FROM agent_asks WHERE organisation_id = ?1 AND workspace_id = ?2 AND agent_id = ?3 "
        "AND created_at_ns >= ?4 ORDER BY created_at_ns DESC, ask_id DESC",
        {sv(organisation_id), sv(workspace_id), sv(agent_id), since_ns});
  });
}

StoreResult<void> SqliteAskStore::delete_ask(const AskRecord& ask) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    for (const char* sql : {"DELETE FROM agent_asks WHERE organisation_id = ?1 AND ask_id = ?2",
                            "DELETE FROM agent_asks_by_person WHERE organisation_id = ?1 AND ask_id = ?2"})
      RUK_CHECK(conn.execute(sql, {sv(ask.organisation_id), sv(ask.id)}));
    return {};
  });
}

StoreResult<void> SqliteAskStore::mute_agent(const AgentMuteRecord& mute, std::span<const OutboxEvent> events) {
  const std::string body = write_body(mute);
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "INSERT OR REPLACE INTO agent_ask_mutes (organisation_id, user_id, workspace_id, agent_id, body) "
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        {sv(mute.organisation_id), sv(mute.user_id), sv(mute.workspace_id), sv(mute.agent_id), sv(body)}));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<void> SqliteAskStore::unmute_agent(const std::string& organisation_id, const std::string& user_id,
                                               const std::string& workspace_id, const std::string& agent_id,
                                               std::span<const OutboxEvent> events) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "DELETE FROM agent_ask_mutes WHERE organisation_id = ?1 AND user_id = ?2 AND workspace_id = ?3 "
        "AND agent_id = ?4",
        {sv(organisation_id), sv(user_id), sv(workspace_id), sv(agent_id)}));
    return sqlite_append_outbox(conn, events);
  });
}

StoreResult<std::vector<AgentMuteRecord>> SqliteAskStore::list_mutes(const std::string& organisation_id,
                                                                     const std::string& user_id) {
  return db_->with_read([&](Connection& conn) {
    return query_bodies<AgentMuteRecord>(
        conn,
        "SELECT body FROM agent_ask_mutes WHERE organisation_id = ?1 AND user_id = ?2 ORDER BY workspace_id, agent_id",
        {sv(organisation_id), sv(user_id)});
  });
}

}  // namespace ruk::store::sqlite
