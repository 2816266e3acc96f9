// Sign-in sessions, keyed by the SHA-256 hex of their token: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/session_record.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

// Every operation takes the token's hash, never the token. A session is live while expires_at is
// after the current time; expired sessions are invisible to lookups, lists and conditional writes.
class SessionStore {
 public:
  virtual ~SessionStore() = default;

  [[nodiscard]] virtual StoreResult<void> create_session(const SessionRecord& record) = 0;
  // Replaces the sealed tokens from `record` (absent clears); false when no live session.
  [[nodiscard]] virtual StoreResult<bool> update_session_tokens(const SessionRecord& record) = 0;
  [[nodiscard]] virtual StoreResult<bool> reauthenticate_session(const std::string& token_hash, Instant at) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<SessionRecord>> get_session(const std::string& token_hash) = 0;
  // Compare-and-set of checked_at (exact to the nanosecond): true when this call claimed the check.
  [[nodiscard]] virtual StoreResult<bool> mark_session_checked(const std::string& token_hash,
                                                               Instant expected_checked_at,
                                                               Instant new_checked_at) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_session(const std::string& token_hash) = 0;
  // Compare-and-delete: true when the session was taken (only once).
  [[nodiscard]] virtual StoreResult<bool> take_session(const std::string& token_hash,
                                                       Instant expected_checked_at) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_user_sessions(const std::string& organisation_id,
                                                               const std::string& user_id,
                                                               const std::optional<std::string>& keep_token_hash) = 0;
  // Live sessions in token_hash order.
  [[nodiscard]] virtual StoreResult<std::vector<SessionRecord>> list_user_sessions(
      const std::string& organisation_id, const std::string& user_id) = 0;
};

}  // namespace ruk::store
