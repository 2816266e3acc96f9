// The sealed secrets the vault store keeps besides data keys: the values of a space's connections,
// the secrets apps of a space hold, and expiring token records. Values arrive sealed; the store
// never opens them. Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"

namespace ruk::store {

// The value of one connection of a space, bound to the connections file it was set against.
struct ConnectionSecretRecord {
  std::string organisation_id;
  std::string workspace_id;
  std::string name;
  std::string sealed_value;
  std::string bound_file_id;
  std::string bound_version_id;
  std::int32_t bound_version = 0;
  std::string declaration_fingerprint;
  bool github_app = false;
  bool needs_confirmation = false;
  Instant updated_at;
  Instant last_used_at;
  std::uint64_t revision = 0;  // the version of the stored value; guarded writes compare it
  friend bool operator==(const ConnectionSecretRecord&, const ConnectionSecretRecord&) = default;
};

// Which version of an app secret a caller read.
struct AppSecretStamp {
  Instant at;
  std::string version;
  friend bool operator==(const AppSecretStamp&, const AppSecretStamp&) = default;
};

// A secret an app of a space holds: an account signed in for it, or a value.
struct AppSecretRecord {
  std::string organisation_id;
  std::string workspace_id;
  std::string app_id;
  std::string name;
  std::string holder_id;  // the person it was stored for
  std::string sealed;
  std::vector<std::string> scopes;
  Instant updated_at;
  std::optional<AppSecretStamp> stamp;
  friend bool operator==(const AppSecretRecord&, const AppSecretRecord&) = default;
};

struct OAuthTokenRecord {
  std::string id;
  std::string organisation_id;
  std::string user_id;
  std::string provider;
  std::string sealed_access_token;
  std::string sealed_refresh_token;
  Instant expires_at;  // not answered from this instant on
  friend bool operator==(const OAuthTokenRecord&, const OAuthTokenRecord&) = default;
};

}  // namespace ruk::store
