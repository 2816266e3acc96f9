// The SCIM area of the memory store's state: settings and request logs per organisation, people and
// groups with their case-folded name claims and external-id index, memberships, access grants and
// organisation domains. Guarded by the store's mutex.
#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ruk/core/store/records/scim_records.hpp"

namespace ruk::store::memory {

using OrgText = std::pair<std::string, std::string>;

struct ScimState {
  std::map<std::string, ScimSettingsRecord> settings;
  std::map<std::string, std::vector<ScimActivityRecord>> activity;  // in the order recorded
  std::map<OrgText, std::string> user_name_claims;   // (organisation, lower-cased userName) -> user id
  std::map<OrgText, std::string> external_ids;       // (organisation, external id) -> user id
  std::map<std::string, std::map<std::string, ScimUserRecord>> users;    // organisation -> user id
  std::map<OrgText, std::string> group_name_claims;  // (organisation, lower-cased displayName) -> group id
  std::map<std::string, std::map<std::string, ScimGroupRecord>> groups;  // organisation -> group id
  std::map<std::string, std::map<std::string, OrganisationDomainRecord>> domains;  // organisation -> domain
  std::set<std::tuple<std::string, std::string, std::string>> memberships;  // (organisation, group, user)
  // (organisation, user, space, source)
  std::map<std::tuple<std::string, std::string, std::string, std::string>, AccessGrantRecord> grants;
};

}  // namespace ruk::store::memory
