// The stored sign-in session, keyed by the SHA-256 hex of its token. Value type.
#pragma once

#include <optional>
#include <string>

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

}  // namespace ruk::store
