#include "ruk/core/store/memory/memory_sign_in_store.hpp"

#include <algorithm>
#include <chrono>

#include "ruk/core/store/memory/state/sign_in_state.hpp"

namespace ruk::store::memory {

namespace {

constexpr std::size_t kMostAttempts = 1000;

// The stored session while it is live, or null.
SessionRecord* live_session(SignInState& s, const std::string& token_hash, Instant now) {
  auto found = s.sessions.find(token_hash);
  if (found == s.sessions.end() || !(found->second.expires_at > now)) return nullptr;
  return &found->second;
}

}  // namespace

MemorySessionStore::MemorySessionStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<SignInState>()) {}

MemoryLoginAttemptStore::MemoryLoginAttemptStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<SignInState>()) {}

MemoryLoginFlowStore::MemoryLoginFlowStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<SignInState>()) {}

MemoryCursorStore::MemoryCursorStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<SignInState>()) {}

StoreResult<void> MemorySessionStore::create_session(const SessionRecord& record) {
  state_.locked([&](SignInState& s) { s.sessions.insert_or_assign(record.token_hash, record); });
  return {};
}

StoreResult<bool> MemorySessionStore::update_session_tokens(const SessionRecord& record) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](SignInState& s) {
    SessionRecord* stored = live_session(s, record.token_hash, now);
    if (!stored) return false;
    stored->refresh_token_enc = record.refresh_token_enc;
    stored->id_token_enc = record.id_token_enc;
    return true;
  });
}

StoreResult<bool> MemorySessionStore::reauthenticate_session(const std::string& token_hash, Instant at) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](SignInState& s) {
    SessionRecord* stored = live_session(s, token_hash, now);
    if (!stored) return false;
    stored->reauthenticated_at = at;
    return true;
  });
}

StoreResult<std::optional<SessionRecord>> MemorySessionStore::get_session(const std::string& token_hash) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](SignInState& s) -> std::optional<SessionRecord> {
    const SessionRecord* stored = live_session(s, token_hash, now);
    if (!stored) return std::nullopt;
    return *stored;
  });
}

StoreResult<bool> MemorySessionStore::mark_session_checked(const std::string& token_hash,
                                                           Instant expected_checked_at, Instant new_checked_at) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](SignInState& s) {
    SessionRecord* stored = live_session(s, token_hash, now);
    if (!stored || stored->checked_at != expected_checked_at) return false;
    stored->checked_at = new_checked_at;
    return true;
  });
}

StoreResult<void> MemorySessionStore::delete_session(const std::string& token_hash) {
  state_.locked([&](SignInState& s) { s.sessions.erase(token_hash); });
  return {};
}

StoreResult<bool> MemorySessionStore::take_session(const std::string& token_hash, Instant expected_checked_at) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](SignInState& s) {
    const SessionRecord* stored = live_session(s, token_hash, now);
    if (!stored || stored->checked_at != expected_checked_at) return false;
    s.sessions.erase(token_hash);
    return true;
  });
}

StoreResult<void> MemorySessionStore::delete_user_sessions(const std::string& organisation_id,
                                                           const std::string& user_id,
                                                           const std::optional<std::string>& keep_token_hash) {
  state_.locked([&](SignInState& s) {
    std::erase_if(s.sessions, [&](const auto& item) {
      const SessionRecord& session = item.second;
      return session.organisation_id == organisation_id && session.user_id == user_id &&
             item.first != keep_token_hash;
    });
  });
  return {};
}

StoreResult<std::vector<SessionRecord>> MemorySessionStore::list_user_sessions(const std::string& organisation_id,
                                                                               const std::string& user_id) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](SignInState& s) {
    std::vector<SessionRecord> out;
    for (const auto& [hash, session] : s.sessions)
      if (session.organisation_id == organisation_id && session.user_id == user_id && session.expires_at > now)
        out.push_back(session);
    return out;
  });
}

StoreResult<std::uint32_t> MemoryLoginAttemptStore::record_login_attempt(const std::string& key,
                                                                         std::int64_t window_seconds, Instant now) {
  const Instant window_start = now.minus(saturating_nanos(std::chrono::seconds(window_seconds)));
  return state_.locked([&](SignInState& s) -> std::uint32_t {
    auto& attempts = s.login_attempts[key];
    std::erase_if(attempts, [&](Instant at) { return at <= window_start; });
    if (attempts.size() >= kMostAttempts) return kMostAttempts + 1;
    attempts.push_back(now);
    return static_cast<std::uint32_t>(attempts.size());
  });
}

StoreResult<void> MemoryLoginAttemptStore::clear_login_attempts(const std::string& key) {
  state_.locked([&](SignInState& s) { s.login_attempts.erase(key); });
  return {};
}

StoreResult<void> MemoryLoginFlowStore::put_login_flow(const std::string& id_hash, const std::string& sealed, Ttl ttl) {
  const Instant now = state_.store().now_utc();
  state_.locked([&](SignInState& s) {
    s.login_flows.insert_or_assign(id_hash, StoredLoginFlow{sealed, expiry_after(now, ttl)});
  });
  return {};
}

StoreResult<std::optional<std::string>> MemoryLoginFlowStore::get_login_flow(const std::string& id_hash) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](SignInState& s) -> std::optional<std::string> {
    auto found = s.login_flows.find(id_hash);
    if (found == s.login_flows.end() || !(now < found->second.expires_at)) return std::nullopt;
    return found->second.sealed;
  });
}

StoreResult<void> MemoryLoginFlowStore::delete_login_flow(const std::string& id_hash) {
  state_.locked([&](SignInState& s) { s.login_flows.erase(id_hash); });
  return {};
}

StoreResult<std::optional<std::string>> MemoryLoginFlowStore::take_login_flow(const std::string& id_hash) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](SignInState& s) -> std::optional<std::string> {
    auto found = s.login_flows.find(id_hash);
    if (found == s.login_flows.end()) return std::nullopt;
    StoredLoginFlow flow = std::move(found->second);
    s.login_flows.erase(found);
    if (!(now < flow.expires_at)) return std::nullopt;
    return std::move(flow.sealed);
  });
}

StoreResult<std::optional<std::string>> MemoryPendingEmailStore::get_pending_email(const std::string& id) {
  return store_->locked([&](LockedStore& lock) -> std::optional<std::string> {
    auto found = lock.outbox().pending_emails.find(id);
    if (found == lock.outbox().pending_emails.end()) return std::nullopt;
    return found->second;
  });
}

StoreResult<void> MemoryPendingEmailStore::delete_pending_email(const std::string& id) {
  store_->locked([&](LockedStore& lock) { lock.outbox().pending_emails.erase(id); });
  return {};
}

StoreResult<std::optional<std::string>> MemoryCursorStore::get_cursor(const std::string& name) {
  return state_.locked([&](SignInState& s) -> std::optional<std::string> {
    auto found = s.cursors.find(name);
    if (found == s.cursors.end()) return std::nullopt;
    return found->second;
  });
}

StoreResult<void> MemoryCursorStore::set_cursor(const std::string& name, const std::string& cursor) {
  state_.locked([&](SignInState& s) { s.cursors.insert_or_assign(name, cursor); });
  return {};
}

}  // namespace ruk::store::memory
