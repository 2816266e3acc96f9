#include "ruk/core/store/memory/memory_sign_in_store.hpp"

#include <algorithm>
#include <chrono>

namespace ruk::store::memory {

namespace {

constexpr std::size_t kMostAttempts = 1000;

// The stored session while it is live, or null.
SessionRecord* live_session(MemoryState& s, const std::string& token_hash, Instant now) {
  auto found = s.sign_in.sessions.find(token_hash);
  if (found == s.sign_in.sessions.end() || !(found->second.expires_at > now)) return nullptr;
  return &found->second;
}

}  // namespace

StoreResult<void> MemorySessionStore::create_session(const SessionRecord& record) {
  store_->locked([&](MemoryState& s) { s.sign_in.sessions.insert_or_assign(record.token_hash, record); });
  return {};
}

StoreResult<bool> MemorySessionStore::update_session_tokens(const SessionRecord& record) {
  const Instant now = store_->now_utc();
  return store_->locked([&](MemoryState& s) {
    SessionRecord* stored = live_session(s, record.token_hash, now);
    if (!stored) return false;
    stored->refresh_token_enc = record.refresh_token_enc;
    stored->id_token_enc = record.id_token_enc;
    return true;
  });
}

StoreResult<bool> MemorySessionStore::reauthenticate_session(const std::string& token_hash, Instant at) {
  const Instant now = store_->now_utc();
  return store_->locked([&](MemoryState& s) {
    SessionRecord* stored = live_session(s, token_hash, now);
    if (!stored) return false;
    stored->reauthenticated_at = at;
    return true;
  });
}

StoreResult<std::optional<SessionRecord>> MemorySessionStore::get_session(const std::string& token_hash) {
  const Instant now = store_->now_utc();
  return store_->locked([&](MemoryState& s) -> std::optional<SessionRecord> {
    const SessionRecord* stored = live_session(s, token_hash, now);
    if (!stored) return std::nullopt;
    return *stored;
  });
}

StoreResult<bool> MemorySessionStore::mark_session_checked(const std::string& token_hash,
                                                           Instant expected_checked_at, Instant new_checked_at) {
  const Instant now = store_->now_utc();
  return store_->locked([&](MemoryState& s) {
    SessionRecord* stored = live_session(s, token_hash, now);
    if (!stored || stored->checked_at != expected_checked_at) return false;
    stored->checked_at = new_checked_at;
    return true;
  });
}

StoreResult<void> MemorySessionStore::delete_session(const std::string& token_hash) {
  store_->locked([&](MemoryState& s) { s.sign_in.sessions.erase(token_hash); });
  return {};
}

StoreResult<bool> MemorySessionStore::take_session(const std::string& token_hash, Instant expected_checked_at) {
  const Instant now = store_->now_utc();
  return store_->locked([&](MemoryState& s) {
    const SessionRecord* stored = live_session(s, token_hash, now);
    if (!stored || stored->checked_at != expected_checked_at) return false;
    s.sign_in.sessions.erase(token_hash);
    return true;
  });
}

StoreResult<void> MemorySessionStore::delete_user_sessions(const std::string& organisation_id,
                                                           const std::string& user_id,
                                                           const std::optional<std::string>& keep_token_hash) {
  store_->locked([&](MemoryState& s) {
    std::erase_if(s.sign_in.sessions, [&](const auto& item) {
      const SessionRecord& session = item.second;
      return session.organisation_id == organisation_id && session.user_id == user_id &&
             item.first != keep_token_hash;
    });
  });
  return {};
}

StoreResult<std::vector<SessionRecord>> MemorySessionStore::list_user_sessions(const std::string& organisation_id,
                                                                               const std::string& user_id) {
  const Instant now = store_->now_utc();
  return store_->locked([&](MemoryState& s) {
    std::vector<SessionRecord> out;
    for (const auto& [hash, session] : s.sign_in.sessions)
      if (session.organisation_id == organisation_id && session.user_id == user_id && session.expires_at > now)
        out.push_back(session);
    return out;
  });
}

StoreResult<std::uint32_t> MemoryLoginAttemptStore::record_login_attempt(const std::string& key,
                                                                         std::int64_t window_seconds, Instant now) {
  const Instant window_start = now.minus(saturating_nanos(std::chrono::seconds(window_seconds)));
  return store_->locked([&](MemoryState& s) -> std::uint32_t {
    auto& attempts = s.sign_in.login_attempts[key];
    std::erase_if(attempts, [&](Instant at) { return at <= window_start; });
    if (attempts.size() >= kMostAttempts) return kMostAttempts + 1;
    attempts.push_back(now);
    return static_cast<std::uint32_t>(attempts.size());
  });
}

StoreResult<void> MemoryLoginAttemptStore::clear_login_attempts(const std::string& key) {
  store_->locked([&](MemoryState& s) { s.sign_in.login_attempts.erase(key); });
  return {};
}

StoreResult<void> MemoryLoginFlowStore::put_login_flow(const std::string& id_hash, const std::string& sealed, Ttl ttl) {
  const Instant now = store_->now_utc();
  store_->locked([&](MemoryState& s) {
    s.sign_in.login_flows.insert_or_assign(id_hash, StoredLoginFlow{sealed, expiry_after(now, ttl)});
  });
  return {};
}

StoreResult<std::optional<std::string>> MemoryLoginFlowStore::get_login_flow(const std::string& id_hash) {
  const Instant now = store_->now_utc();
  return store_->locked([&](MemoryState& s) -> std::optional<std::string> {
    auto found = s.sign_in.login_flows.find(id_hash);
    if (found == s.sign_in.login_flows.end() || !(now < found->second.expires_at)) return std::nullopt;
    return found->second.sealed;
  });
}

StoreResult<void> MemoryLoginFlowStore::delete_login_flow(const std::string& id_hash) {
  store_->locked([&](MemoryState& s) { s.sign_in.login_flows.erase(id_hash); });
  return {};
}

StoreResult<std::optional<std::string>> MemoryLoginFlowStore::take_login_flow(const std::string& id_hash) {
  const Instant now = store_->now_utc();
  return store_->locked([&](MemoryState& s) -> std::optional<std::string> {
    auto found = s.sign_in.login_flows.find(id_hash);
    if (found == s.sign_in.login_flows.end()) return std::nullopt;
    StoredLoginFlow flow = std::move(found->second);
    s.sign_in.login_flows.erase(found);
    if (!(now < flow.expires_at)) return std::nullopt;
    return std::move(flow.sealed);
  });
}

StoreResult<std::optional<std::string>> MemoryPendingEmailStore::get_pending_email(const std::string& id) {
  return store_->locked([&](MemoryState& s) -> std::optional<std::string> {
    auto found = s.outbox.pending_emails.find(id);
    if (found == s.outbox.pending_emails.end()) return std::nullopt;
    return found->second;
  });
}

StoreResult<void> MemoryPendingEmailStore::delete_pending_email(const std::string& id) {
  store_->locked([&](MemoryState& s) { s.outbox.pending_emails.erase(id); });
  return {};
}

StoreResult<std::optional<std::string>> MemoryCursorStore::get_cursor(const std::string& name) {
  return store_->locked([&](MemoryState& s) -> std::optional<std::string> {
    auto found = s.sign_in.cursors.find(name);
    if (found == s.sign_in.cursors.end()) return std::nullopt;
    return found->second;
  });
}

StoreResult<void> MemoryCursorStore::set_cursor(const std::string& name, const std::string& cursor) {
  store_->locked([&](MemoryState& s) { s.sign_in.cursors.insert_or_assign(name, cursor); });
  return {};
}

}  // namespace ruk::store::memory
