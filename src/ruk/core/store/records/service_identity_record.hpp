// Service identities (non-human members acting through API keys) and their keys. Value types.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

// "deleted" marks the tombstone of a deleted identity.
enum class ServiceIdentityStatus { kActive, kDisabled, kDeleted };
RUK_STORE_ENUM_WORDS(ServiceIdentityStatus, std::string_view("active"), std::string_view("disabled"),
                     std::string_view("deleted"));

struct ServiceIdentityRecord {
  std::string organisation_id;
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> created_by;
  std::optional<std::string> workspace_id;
  std::optional<std::string> share_link_id;
  Instant created_at;
  Instant updated_at;
  ServiceIdentityStatus status = ServiceIdentityStatus::kActive;
  friend bool operator==(const ServiceIdentityRecord&, const ServiceIdentityRecord&) = default;
};

struct ApiKeyRecord {
  std::string organisation_id;
  std::string id;  // the public key id
  std::string service_identity_id;
  std::string name;
  std::vector<std::string> scopes;  // sorted, without duplicates
  std::string key_hash;             // sha256 hex of the whole key text; never the key itself
  std::optional<std::string> created_by;
  std::optional<std::string> last_used_ip;
  std::optional<std::string> rotated_from;
  Instant created_at;
  std::optional<Instant> expires_at;
  std::optional<Instant> last_used_at;
  friend bool operator==(const ApiKeyRecord&, const ApiKeyRecord&) = default;
};

}  // namespace ruk::store
