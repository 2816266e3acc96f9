// The SQLite store's sign-in area: sessions keyed by the hash of their token (only live ones are
// answered; compare-and-set on their check time), login-attempt windows, login flows, pending
// e-mails, cursors and the liveness probe. Safe from any thread: each operation runs under the
// database's one lock, every write in one transaction.
#pragma once

#include <memory>
#include <utility>

#include "ruk/core/store/cursor_store.hpp"
#include "ruk/core/store/login_attempt_store.hpp"
#include "ruk/core/store/login_flow_store.hpp"
#include "ruk/core/store/pending_email_store.hpp"
#include "ruk/core/store/session_store.hpp"
#include "ruk/core/store/store_probe.hpp"

namespace ruk::store::sqlite {

class SqliteDatabase;

class SqliteSessionStore final : public SessionStore {
 public:
  explicit SqliteSessionStore(std::shared_ptr<SqliteDatabase> db) : db_(std::move(db)) {}

  StoreResult<void> create_session(const SessionRecord& record) override;
  StoreResult<bool> update_session_tokens(const SessionRecord& record) override;
  StoreResult<bool> reauthenticate_session(const std::string& token_hash, Instant at) override;
  StoreResult<std::optional<SessionRecord>> get_session(const std::string& token_hash) override;
  StoreResult<bool> mark_session_checked(const std::string& token_hash, Instant expected_checked_at,
                                         Instant new_checked_at) override;
  StoreResult<void> delete_session(const std::string& token_hash) override;
  StoreResult<bool> take_session(const std::string& token_hash, Instant expected_checked_at) override;
  StoreResult<void> delete_user_sessions(const std::string& organisation_id, const std::string& user_id,
                                         const std::optional<std::string>& keep_token_hash) override;
  StoreResult<std::vector<SessionRecord>> list_user_sessions(const std::string& organisation_id,
                                                             const std::string& user_id) override;

 private:
  std::shared_ptr<SqliteDatabase> db_;
};

class SqliteLoginAttemptStore final : public LoginAttemptStore {
 public:
  explicit SqliteLoginAttemptStore(std::shared_ptr<SqliteDatabase> db) : db_(std::move(db)) {}

  StoreResult<std::uint32_t> record_login_attempt(const std::string& key, std::int64_t window_seconds,
                                                  Instant now) override;
  StoreResult<void> clear_login_attempts(const std::string& key) override;

 private:
  std::shared_ptr<SqliteDatabase> db_;
};

class SqliteLoginFlowStore final : public LoginFlowStore {
 public:
  explicit SqliteLoginFlowStore(std::shared_ptr<SqliteDatabase> db) : db_(std::move(db)) {}

  StoreResult<void> put_login_flow(const std::string& id_hash, const std::string& sealed, Ttl ttl) override;
  StoreResult<std::optional<std::string>> get_login_flow(const std::string& id_hash) override;
  StoreResult<void> delete_login_flow(const std::string& id_hash) override;
  StoreResult<std::optional<std::string>> take_login_flow(const std::string& id_hash) override;

 private:
  std::shared_ptr<SqliteDatabase> db_;
};

class SqlitePendingEmailStore final : public PendingEmailStore {
 public:
  explicit SqlitePendingEmailStore(std::shared_ptr<SqliteDatabase> db) : db_(std::move(db)) {}

  StoreResult<std::optional<std::string>> get_pending_email(const std::string& id) override;
  StoreResult<void> delete_pending_email(const std::string& id) override;

 private:
  std::shared_ptr<SqliteDatabase> db_;
};

class SqliteCursorStore final : public CursorStore {
 public:
  explicit SqliteCursorStore(std::shared_ptr<SqliteDatabase> db) : db_(std::move(db)) {}

  StoreResult<std::optional<std::string>> get_cursor(const std::string& name) override;
  StoreResult<void> set_cursor(const std::string& name, const std::string& cursor) override;

 private:
  std::shared_ptr<SqliteDatabase> db_;
};

class SqliteStoreProbe final : public StoreProbe {
 public:
  explicit SqliteStoreProbe(std::shared_ptr<SqliteDatabase> db) : db_(std::move(db)) {}

  StoreResult<void> ping() override;

 private:
  std::shared_ptr<SqliteDatabase> db_;
};

}  // namespace ruk::store::sqlite
