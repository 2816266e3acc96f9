// Sign-in sessions keyed by the hash of their token (only live sessions are ever answered), login
// attempts, login flows, pending e-mails, cursors and the liveness probe.
#include "ruk/core/store/sqlite/sign_in_store.hpp"

#include "ruk/core/store/records/session_record.hpp"
#include "ruk/core/store/sqlite/rows.hpp"
#include "ruk/core/store/sqlite/sqlite_database.hpp"

namespace ruk::store::sqlite {

namespace {

StoreResult<void> write_session_row(Connection& conn, const SessionRecord& record) {
  const std::string body = write_body(record);
  RUK_CHECK(conn.execute(
      "INSERT OR REPLACE INTO sessions (token_hash, organisation_id, user_id, expires_ns, body) "
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      {std::string_view(record.token_hash), std::string_view(record.organisation_id),
       std::string_view(record.user_id), record.expires_at.unix_nanos(), std::string_view(body)}));
  return {};
}

StoreResult<std::optional<SessionRecord>> live_session(Connection& conn, const std::string& token_hash, Instant now) {
  return query_body<SessionRecord>(conn, "SELECT body FROM sessions WHERE token_hash = ?1 AND expires_ns > ?2",
                                   {std::string_view(token_hash), now.unix_nanos()});
}

}  // namespace

StoreResult<void> SqliteSessionStore::create_session(const SessionRecord& record) {
  return db_->with_write([&](Connection& conn) { return write_session_row(conn, record); });
}

StoreResult<bool> SqliteSessionStore::update_session_tokens(const SessionRecord& record) {
  return db_->with_write([&](Connection& conn) -> StoreResult<bool> {
    auto stored = RUK_TRY(live_session(conn, record.token_hash, db_->now()));
    if (!stored) return false;
    stored->refresh_token_enc = record.refresh_token_enc;
    stored->id_token_enc = record.id_token_enc;
    RUK_CHECK(write_session_row(conn, *stored));
    return true;
  });
}

StoreResult<bool> SqliteSessionStore::reauthenticate_session(const std::string& token_hash, Instant at) {
  return db_->with_write([&](Connection& conn) -> StoreResult<bool> {
    auto stored = RUK_TRY(live_session(conn, token_hash, db_->now()));
    if (!stored) return false;
    stored->reauthenticated_at = at;
    RUK_CHECK(write_session_row(conn, *stored));
    return true;
  });
}

StoreResult<std::optional<SessionRecord>> SqliteSessionStore::get_session(const std::string& token_hash) {
  return db_->with_read([&](Connection& conn) { return live_session(conn, token_hash, db_->now()); });
}

StoreResult<bool> SqliteSessionStore::mark_session_checked(const std::string& token_hash, Instant expected_checked_at,
                                                           Instant new_checked_at) {
  return db_->with_write([&](Connection& conn) -> StoreResult<bool> {
    auto stored = RUK_TRY(live_session(conn, token_hash, db_->now()));
    if (!stored || stored->checked_at != expected_checked_at) return false;
    stored->checked_at = new_checked_at;
    RUK_CHECK(write_session_row(conn, *stored));
    return true;
  });
}

StoreResult<void> SqliteSessionStore::delete_session(const std::string& token_hash) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute("DELETE FROM sessions WHERE token_hash = ?1", {std::string_view(token_hash)}));
    return {};
  });
}

StoreResult<bool> SqliteSessionStore::take_session(const std::string& token_hash, Instant expected_checked_at) {
  return db_->with_write([&](Connection& conn) -> StoreResult<bool> {
    auto stored = RUK_TRY(live_session(conn, token_hash, db_->now()));
    if (!stored || stored->checked_at != expected_checked_at) return false;
    RUK_CHECK(conn.execute("DELETE FROM sessions WHERE token_hash = ?1", {std::string_view(token_hash)}));
    return true;
  });
}

StoreResult<void> SqliteSessionStore::delete_user_sessions(const std::string& organisation_id,
                                                           const std::string& user_id,
                                                           const std::optional<std::string>& keep_token_hash) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute(
        "DELETE FROM sessions WHERE organisation_id = ?1 AND user_id = ?2 AND (?3 IS NULL OR token_hash <> ?3)",
        {std::string_view(organisation_id), std::string_view(user_id), opt_param(keep_token_hash)}));
    return {};
  });
}

StoreResult<std::vector<SessionRecord>> SqliteSessionStore::list_user_sessions(const std::string& organisation_id,
                                                                               const std::string& user_id) {
  return db_->with_read([&](Connection& conn) {
    return query_bodies<SessionRecord>(conn,
                                       "SELECT body FROM sessions WHERE organisation_id = ?1 AND user_id = ?2 "
                                       "AND expires_ns > ?3 ORDER BY token_hash",
                                       {std::string_view(organisation_id), std::string_view(user_id),
                                        db_->now().unix_nanos()});
  });
}

// ---- Sign-in scratch tables: login attempts, login flows, pending e-mails, cursors ----

StoreResult<std::uint32_t> SqliteLoginAttemptStore::record_login_attempt(const std::string& key,
                                                                         std::int64_t window_seconds, Instant now) {
  constexpr std::size_t kMaxAttempts = 1000;
  return db_->with_write([&](Connection& conn) -> StoreResult<std::uint32_t> {
    auto body = RUK_TRY(query_text(conn, "SELECT body FROM login_attempts WHERE key = ?1", {std::string_view(key)}));
    std::vector<Instant> attempts;
    if (body) attempts = RUK_TRY(read_attempts_body(*body));
    const auto window = saturating_nanos(std::chrono::seconds(window_seconds));
    const Instant cutoff = now.minus(window);
    std::erase_if(attempts, [&](Instant t) { return t <= cutoff; });
    if (attempts.size() >= kMaxAttempts) return static_cast<std::uint32_t>(kMaxAttempts + 1);
    attempts.push_back(now);
    const std::string written = write_attempts_body(attempts);
    RUK_CHECK(conn.execute("INSERT OR REPLACE INTO login_attempts (key, expires_ns, body) VALUES (?1, ?2, ?3)",
                           {std::string_view(key), now.plus(window).unix_nanos(), std::string_view(written)}));
    return static_cast<std::uint32_t>(attempts.size());
  });
}

StoreResult<void> SqliteLoginAttemptStore::clear_login_attempts(const std::string& key) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute("DELETE FROM login_attempts WHERE key = ?1", {std::string_view(key)}));
    return {};
  });
}

StoreResult<void> SqliteLoginFlowStore::put_login_flow(const std::string& id_hash, const std::string& sealed, Ttl ttl) {
  const std::int64_t expires = expiry_after(db_->now(), ttl).unix_nanos();
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute("INSERT OR REPLACE INTO login_flows (id_hash, sealed, expires_ns) VALUES (?1, ?2, ?3)",
                           {std::string_view(id_hash), std::string_view(sealed), expires}));
    return {};
  });
}

StoreResult<std::optional<std::string>> SqliteLoginFlowStore::get_login_flow(const std::string& id_hash) {
  return db_->with_read([&](Connection& conn) {
    return query_text(conn, "SELECT sealed FROM login_flows WHERE id_hash = ?1 AND expires_ns > ?2",
                      {std::string_view(id_hash), db_->now().unix_nanos()}, Caching::kOnce);
  });
}

StoreResult<void> SqliteLoginFlowStore::delete_login_flow(const std::string& id_hash) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute("DELETE FROM login_flows WHERE id_hash = ?1", {std::string_view(id_hash)}));
    return {};
  });
}

StoreResult<std::optional<std::string>> SqliteLoginFlowStore::take_login_flow(const std::string& id_hash) {
  return db_->with_write([&](Connection& conn) -> StoreResult<std::optional<std::string>> {
    std::optional<std::string> sealed;
    std::int64_t expires_ns = 0;
    RUK_CHECK(conn.query("DELETE FROM login_flows WHERE id_hash = ?1 RETURNING sealed, expires_ns",
                         {std::string_view(id_hash)},
                         [&](const Row& row) -> StoreResult<bool> {
                           sealed = RUK_TRY(row.text(0));
                           expires_ns = RUK_TRY(row.i64(1));
                           return true;
                         },
                         Caching::kOnce));
    if (!sealed || db_->now().unix_nanos() >= expires_ns) return std::optional<std::string>{};
    return sealed;
  });
}

StoreResult<std::optional<std::string>> SqlitePendingEmailStore::get_pending_email(const std::string& id) {
  return db_->with_read([&](Connection& conn) {
    return query_text(conn, "SELECT sealed FROM pending_emails WHERE id = ?1", {std::string_view(id)},
                      Caching::kOnce);
  });
}

StoreResult<void> SqlitePendingEmailStore::delete_pending_email(const std::string& id) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute("DELETE FROM pending_emails WHERE id = ?1", {std::string_view(id)}));
    return {};
  });
}

StoreResult<std::optional<std::string>> SqliteCursorStore::get_cursor(const std::string& name) {
  return db_->with_read([&](Connection& conn) {
    return query_text(conn, "SELECT cursor FROM cursors WHERE name = ?1", {std::string_view(name)}, Caching::kOnce);
  });
}

StoreResult<void> SqliteCursorStore::set_cursor(const std::string& name, const std::string& cursor) {
  return db_->with_write([&](Connection& conn) -> StoreResult<void> {
    RUK_CHECK(conn.execute("INSERT OR REPLACE INTO cursors (name, cursor) VALUES (?1, ?2)",
                           {std::string_view(name), std::string_view(cursor)}));
    return {};
  });
}

StoreResult<void> SqliteStoreProbe::ping() {
  return db_->with_read([](Connection& conn) -> StoreResult<void> {
    bool answered = false;
    RUK_CHECK(conn.query("SELECT 1", {}, [&](const Row&) -> StoreResult<bool> {
      answered = true;
      return false;
    }, Caching::kOnce));
    if (!answered) return fail(StoreError::backend("the database answered no row to its probe"));
    return {};
  });
}

}  // namespace ruk::store::sqlite
