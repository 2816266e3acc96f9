// The stored sign-in session, keyed by the SHA-256 hex of its token. Value type.
#pragma once

#include <optional>
#include <string>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"

namespace ruk::store {

struct SessionRecord {
  std::string token_hash;
  std::string user_id;
  std::string organisation_id;
  std::string subject;
  std::optional<std::string> refresh_token_enc;  // sealed by the sign-in code
  std::optional<std::string> id_token_enc;       // sealed by the sign-in code
  std::string auth_method;                       // "local" for the owner's native session
  Instant created_at;
  Instant expires_at;
  Instant checked_at;
  std::optional<Instant> reauthenticated_at;
  friend bool operator==(const SessionRecord&, const SessionRecord&) = default;
};
RUK_DESCRIBE_RECORD(SessionRecord, token_hash, user_id, organisation_id, subject, refresh_token_enc, id_token_enc,
                    auth_method, created_at, expires_at, checked_at, reauthenticated_at);

}  // namespace ruk::store
