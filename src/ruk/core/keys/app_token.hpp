// App tokens: "ruk_at_" + a sealed box under the system cipher (associated data "ruk app token")
// holding the JSON of a SealedAppToken. This system only opens them; it never issues them.
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/vault/aes_gcm_key.hpp"

namespace ruk::keys {

inline constexpr std::string_view kAppTokenPrefix = "ruk_at_";
inline constexpr std::string_view kAppTokenAssociatedData = "ruk app token";

enum class AppAccess { read, write };

// A collection an app declares in its manifest, as the token carries it.
struct AppCollection {
  std::string name;
  AppAccess access = AppAccess::read;
  friend bool operator==(const AppCollection&, const AppCollection&) = default;
};

struct AppTokenOwner {
  enum class Kind { session, workspace };
  Kind kind = Kind::workspace;
  std::string session_id;       // session owners only
  std::string conversation_id;  // session owners only
  friend bool operator==(const AppTokenOwner&, const AppTokenOwner&) = default;
};

enum class AppPrincipalType { user, service_identity };

struct AppTokenClaims {
  std::string organisation_id;
  std::string workspace_id;
  std::string app_id;
  std::string instance_id;
  AppTokenOwner owner;
  AppPrincipalType principal_type = AppPrincipalType::user;
  std::string principal_id;
  std::optional<std::string> api_key_id;
  AppAccess access = AppAccess::read;
  std::vector<AppCollection> collections;
  friend bool operator==(const AppTokenClaims&, const AppTokenClaims&) = default;
};

struct SealedAppToken {
  AppTokenClaims claims;
  std::int64_t expires_at = 0;  // seconds since the Unix epoch
};

// The claims of a token that opens, parses and has not expired (expires_at > now in whole
// seconds); none otherwise, with no reason given.
[[nodiscard]] std::optional<SealedAppToken> open_app_token(const vault::AesGcmKey& system_cipher,
                                                           std::string_view bearer, Instant now);

// Reads the JSON document inside a token, in its object or array form.
[[nodiscard]] std::optional<SealedAppToken> parse_sealed_app_token(std::string_view json_text);

}  // namespace ruk::keys
