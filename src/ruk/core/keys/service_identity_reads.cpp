#include "ruk/core/keys/service_identity_reads.hpp"

#include <map>

#include "ruk/core/store/audit_store.hpp"
#include "ruk/core/store/service_identity_store.hpp"
#include "ruk/core/store/transient_retry.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::keys {

Result<std::vector<ListedIdentity>, store::StoreError> list_service_identities(store::ServiceIdentityStore& identities,
                                                                              store::WorkspaceStore& spaces,
                                                                              const std::string& organisation_id) {
  auto listed = RUK_TRY(spaces.list_workspaces(organisation_id));
  std::map<std::string, std::string> names;
  for (const auto& s : listed) names.emplace(s.id, s.name);
  auto records = RUK_TRY(identities.list_service_identities(organisation_id));
  return list_visible_identities(records, names);
}

Result<std::string, store::StoreError> shown_identity_name(store::WorkspaceStore& spaces,
                                                          const ServiceIdentityRecord& identity) {
  if (!shows_space_name(identity)) return identity.name;
  auto space = RUK_TRY(store::read_with_transient_retry(
      [&] { return spaces.get_workspace(identity.organisation_id, *identity.workspace_id); }));
  return service_identity_display_name(identity, space ? std::optional(space->name) : std::nullopt);
}

Result<std::vector<ServiceIdentityActivity>, KeysError> service_identity_activity(
    store::ServiceIdentityStore& identities, store::AuditStore& audit, const std::string& organisation_id,
    const std::string& identity_id) {
  auto identity = identities.get_service_identity(organisation_id, identity_id);
  if (!identity) return fail(KeysError(std::move(identity).error()));
  if (!*identity) {
    return fail(KeysError(Refusal{Refusal::Kind::kNotFound, "service identity not found", std::nullopt}));
  }
  auto entries = audit.list_audit(organisation_id, identity_id, kActivityLimit);
  if (!entries) return fail(KeysError(std::move(entries).error()));
  std::vector<ServiceIdentityActivity> out;
  out.reserve(entries->size());
  for (const store::AuditRecord& e : *entries) out.push_back(activity_entry(e));
  return out;
}

Result<std::optional<ApiKeyRecord>, store::StoreError> calling_api_key(store::ServiceIdentityStore& identities,
                                                                      const std::string& key_id) {
  return identities.find_key_by_hash(key_id);
}

}  // namespace ruk::keys
