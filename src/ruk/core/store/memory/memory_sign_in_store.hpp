// The memory store's sign-in area: sessions (compare-and-set on their check time), login-attempt
// windows, login flows, pending e-mails, cursors and the liveness probe. Safe from any thread (the
// store's mutex; the probe takes none). Nothing here fails.
#pragma once

#include <memory>

#include "ruk/core/store/cursor_store.hpp"
#include "ruk/core/store/login_attempt_store.hpp"
#include "ruk/core/store/login_flow_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/pending_email_store.hpp"
#include "ruk/core/store/session_store.hpp"
#include "ruk/core/store/store_probe.hpp"

namespace ruk::store::memory {

struct SignInState;

// Expired sessions are invisible to every operation but create and delete, as for every store.
class MemorySessionStore final : public SessionStore {
 public:
  explicit MemorySessionStore(const std::shared_ptr<MemoryStore>& store);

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
  Area<SignInState> state_;
};

// At most 1000 attempts are kept per key; a full window answers 1001 and records nothing.
class MemoryLoginAttemptStore final : public LoginAttemptStore {
 public:
  explicit MemoryLoginAttemptStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<std::uint32_t> record_login_attempt(const std::string& key, std::int64_t window_seconds,
                                                  Instant now) override;
  StoreResult<void> clear_login_attempts(const std::string& key) override;

 private:
  Area<SignInState> state_;
};

// A time to live too long to hold saturates at the latest instant.
class MemoryLoginFlowStore final : public LoginFlowStore {
 public:
  explicit MemoryLoginFlowStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<void> put_login_flow(const std::string& id_hash, const std::string& sealed, Ttl ttl) override;
  StoreResult<std::optional<std::string>> get_login_flow(const std::string& id_hash) override;
  StoreResult<void> delete_login_flow(const std::string& id_hash) override;
  StoreResult<std::optional<std::string>> take_login_flow(const std::string& id_hash) override;

 private:
  Area<SignInState> state_;
};

class MemoryPendingEmailStore final : public PendingEmailStore {
 public:
  explicit MemoryPendingEmailStore(std::shared_ptr<MemoryStore> store) : store_(std::move(store)) {}

  StoreResult<std::optional<std::string>> get_pending_email(const std::string& id) override;
  StoreResult<void> delete_pending_email(const std::string& id) override;

 private:
  std::shared_ptr<MemoryStore> store_;
};

class MemoryCursorStore final : public CursorStore {
 public:
  explicit MemoryCursorStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<std::optional<std::string>> get_cursor(const std::string& name) override;
  StoreResult<void> set_cursor(const std::string& name, const std::string& cursor) override;

 private:
  Area<SignInState> state_;
};

// Answers at once without touching the state.
class MemoryStoreProbe final : public StoreProbe {
 public:
  explicit MemoryStoreProbe(std::shared_ptr<MemoryStore> store) : store_(std::move(store)) {}

  StoreResult<void> ping() override { return {}; }

 private:
  std::shared_ptr<MemoryStore> store_;
};

}  // namespace ruk::store::memory
