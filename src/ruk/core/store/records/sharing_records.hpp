// Share links (found by the hash of their token), an organisation's share-link settings and the
// share spaces that app links create. Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ruk/base/time.hpp"

namespace ruk::store {

struct ShareLinkRecord {
  std::string id;
  std::string organisation_id;
  std::string workspace_id;
  std::string token_hash;   // hex SHA-256 of the token, set at creation and never changed
  std::string target_kind;  // "folder", "file" or "app"
  std::string target_id;
  std::string created_by;
  Instant created_at;
  std::optional<Instant> expires_at;
  std::optional<std::string> password_hash;  // a PHC string
  std::optional<Instant> revoked_at;
  std::optional<std::uint32_t> max_uses;
  std::uint32_t uses = 0;
  friend bool operator==(const ShareLinkRecord&, const ShareLinkRecord&) = default;
};

struct ShareLinkSettings {
  bool links_enabled = true;
  bool require_password = false;
  std::optional<std::uint32_t> max_expiry_days;
  std::optional<std::string> updated_by;
  Instant updated_at;
  friend bool operator==(const ShareLinkSettings&, const ShareLinkSettings&) = default;
};

// A space made by an app link to run the shared app in.
struct ShareSpaceRecord {
  std::string organisation_id;
  std::string workspace_id;  // the share space's own id
  std::string parent_workspace_id;
  std::string app_id;
  std::string link_id;
  std::string link_identity;
  Instant created_at;
  friend bool operator==(const ShareSpaceRecord&, const ShareSpaceRecord&) = default;
};

}  // namespace ruk::store
