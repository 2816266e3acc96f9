// What SCIM provisioning and the sign-in settings keep: an organisation's SCIM settings and request
// log, provisioned people and groups, space roles granted through groups, and e-mail domains.
// Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"

namespace ruk::store {

struct ScimSettingsRecord {
  std::string organisation_id;
  std::optional<std::string> last_sync_error;  // the SCIM error type of the last request, when it failed
  Instant updated_at;                          // when the owner last changed the settings
  std::optional<Instant> last_sync_at;
  bool enabled = false;
  bool members_can_create_organisations = true;
  friend bool operator==(const ScimSettingsRecord&, const ScimSettingsRecord&) = default;
};

// One SCIM request as the log keeps it.
struct ScimActivityRecord {
  std::string organisation_id;
  std::string id;
  std::string operation;      // "create", "replace", "patch" or "delete"
  std::string resource_type;  // "User" or "Group"
  std::optional<std::string> resource_id;
  std::optional<std::string> scim_type;
  std::optional<std::string> token_id;
  Instant occurred_at;
  std::uint16_t status = 0;
  friend bool operator==(const ScimActivityRecord&, const ScimActivityRecord&) = default;
};

struct OrganisationDomainRecord {
  std::string organisation_id;
  std::string domain;  // normalised by the caller (lower-case ASCII)
  std::string token;   // the DNS TXT verification token
  std::optional<std::string> created_by;
  Instant created_at;
  std::optional<Instant> verified_at;  // once the DNS check passed
  friend bool operator==(const OrganisationDomainRecord&, const OrganisationDomainRecord&) = default;
};

struct ScimEmail {
  std::string value;
  std::optional<std::string> type;
  bool primary = false;
  friend bool operator==(const ScimEmail&, const ScimEmail&) = default;
};

struct ScimUserRecord {
  std::string organisation_id;
  std::string id;  // the person's user id
  std::string user_name;
  std::optional<std::string> external_id;
  std::vector<ScimEmail> emails;
  std::optional<std::string> given_name;
  std::optional<std::string> family_name;
  std::optional<std::string> formatted_name;
  std::optional<std::string> display_name;
  std::optional<std::string> preferred_language;
  std::optional<std::string> locale;
  std::optional<std::string> employee_number;
  std::optional<std::string> department;
  std::optional<std::string> manager;
  std::int64_t version = 0;
  Instant created_at;
  Instant updated_at;
  std::optional<Instant> deactivated_at;
  std::optional<Instant> last_provisioned_at;
  bool active = true;
  friend bool operator==(const ScimUserRecord&, const ScimUserRecord&) = default;
};

struct ScimSpaceRole {
  std::string workspace_id;
  std::string role;
  friend bool operator==(const ScimSpaceRole&, const ScimSpaceRole&) = default;
};

// What membership of a group gives: roles in spaces and, optionally, in the organisation.
struct ScimGroupMapping {
  std::vector<ScimSpaceRole> spaces;
  std::optional<std::string> organisation_role;
  friend bool operator==(const ScimGroupMapping&, const ScimGroupMapping&) = default;
};

struct ScimGroupRecord {
  std::string organisation_id;
  std::string id;
  std::string display_name;
  std::optional<std::string> external_id;
  ScimGroupMapping mapping;
  std::int64_t version = 0;
  Instant created_at;
  Instant updated_at;
  friend bool operator==(const ScimGroupRecord&, const ScimGroupRecord&) = default;
};

// A space role a person holds through a source: a SCIM group's id, or "manual".
struct AccessGrantRecord {
  std::string organisation_id;
  std::string user_id;
  std::string workspace_id;
  std::string source;
  std::string role;
  friend bool operator==(const AccessGrantRecord&, const AccessGrantRecord&) = default;
};

}  // namespace ruk::store
