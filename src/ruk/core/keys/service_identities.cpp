#include "ruk/core/keys/service_identities.hpp"

#include <algorithm>

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/keys/api_key_format.hpp"
#include "ruk/core/keys/text_checks.hpp"

namespace ruk::keys {

Result<std::vector<std::string>, ValidationFailure> validate_scopes(std::span<const ApiScope> scopes) {
  if (scopes.empty()) {
    return fail(ValidationFailure{"scopes", "required", "scopes must list at least one scope", std::nullopt, std::nullopt});
  }
  std::vector<std::string> names;
  for (ApiScope s : scopes) names.emplace_back(api_scope_name(s));
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

MintedApiKey mint_api_key(const ServiceIdentityRecord& identity, MintRequest request, Instant now) {
  MintedKeyText minted = mint_api_key_text();
  MintedApiKey out;
  ApiKeyRecord& r = out.record;
  r.organisation_id = identity.organisation_id;
  r.id = std::move(minted.id);
  r.service_identity_id = identity.id;
  r.name = std::move(request.name);
  r.scopes = std::move(request.scopes);
  r.key_hash = std::move(minted.key_hash);
  r.created_by = std::move(request.created_by);
  r.rotated_from = std::move(request.rotated_from);
  r.created_at = now.truncated_to_millis();
  r.expires_at = request.expires_at;
  out.text = std::move(minted.text);
  return out;
}

bool api_key_expired(const ApiKeyRecord& key, Instant now) { return key.expires_at && now >= *key.expires_at; }

std::string flows_display_name(std::string_view space_name) {
  std::string full = "Flows · ";
  full.append(space_name);
  return ruk::first_code_points(full, kMaxIdentityNameChars);
}

bool shows_space_name(const ServiceIdentityRecord& identity) {
  return identity.workspace_id.has_value() && !identity.share_link_id.has_value();
}

std::string service_identity_display_name(const ServiceIdentityRecord& identity,
                                          const std::optional<std::string>& space_name) {
  if (shows_space_name(identity) && space_name) return flows_display_name(*space_name);
  return identity.name;
}

std::vector<ListedIdentity> list_visible_identities(const std::vector<ServiceIdentityRecord>& records,
                                                   const std::map<std::string, std::string>& space_names) {
  std::vector<std::pair<std::string, ListedIdentity>> keyed;
  for (const ServiceIdentityRecord& r : records) {
    if (!is_visible_identity(r)) continue;
    std::optional<std::string> space_name;
    if (r.workspace_id) {
      if (auto it = space_names.find(*r.workspace_id); it != space_names.end()) space_name = it->second;
    }
    std::string shown = service_identity_display_name(r, space_name);
    std::string key = ruk::unicode_lower(shown);
    keyed.emplace_back(std::move(key), ListedIdentity{r, std::move(shown)});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ListedIdentity> out;
  out.reserve(keyed.size());
  for (auto& [key, item] : keyed) out.push_back(std::move(item));
  return out;
}

bool is_visible_identity(const ServiceIdentityRecord& identity) {
  return identity.status != ServiceIdentityStatus::kDeleted && identity.id != kScimIdentityId;
}

bool counts_towards_identity_cap(const ServiceIdentityRecord& identity) {
  return identity.status != ServiceIdentityStatus::kDeleted && !identity.workspace_id.has_value();
}

Result<IdentityUpdatePlan, std::variant<ValidationFailure, ManagedIdentityRefusal>> plan_service_identity_update(
    const ServiceIdentityRecord& before, const UpdateServiceIdentity& request, Instant now) {
  using Refusal = std::variant<ValidationFailure, ManagedIdentityRefusal>;
  IdentityUpdatePlan plan;
  plan.after = before;
  if (request.name) {
    auto name = validate_text_field("name", *request.name, kMaxIdentityNameChars);
    if (!name) return fail(Refusal(name.error()));
    plan.after.name = std::move(*name);
  }
  if (request.description) {
    auto description = normalise_description(*request.description);
    if (!description) return fail(Refusal(description.error()));
    plan.after.description = std::move(*description);
  }
  if (request.status) plan.after.status = *request.status;

  if (plan.after.name != before.name) plan.changed_fields.emplace_back("name");
  if (plan.after.description != before.description) plan.changed_fields.emplace_back("description");
  if (plan.after.status != before.status) plan.changed_fields.emplace_back("status");

  const bool renames = !plan.changed_fields.empty() && plan.changed_fields.front() != "status";
  if (before.workspace_id && renames) return fail(Refusal(ManagedIdentityRefusal{std::string(kManagedBySpaceMessage)}));
  if (plan.changed_fields.empty()) {
    plan.after = before;
    return plan;
  }
  if (before.share_link_id) return fail(Refusal(ManagedIdentityRefusal{std::string(kManagedByAppLinkMessage)}));
  plan.after.updated_at = now.truncated_to_millis();
  plan.disables = before.status == ServiceIdentityStatus::kActive &&
                  plan.after.status == ServiceIdentityStatus::kDisabled;
  return plan;
}

Instant shortened_expiry(const ApiKeyRecord& old_key, Instant now, std::uint64_t overlap_seconds) {
  const Instant end = now.plus(saturating_nanos(std::chrono::seconds(static_cast<std::int64_t>(
      std::min<std::uint64_t>(overlap_seconds, kMaxOverlapSeconds)))));
  if (old_key.expires_at && *old_key.expires_at < end) return *old_key.expires_at;
  return end;
}

ServiceIdentityRecord identity_tombstone(const ServiceIdentityRecord& identity, Instant deleted_at) {
  ServiceIdentityRecord t = identity;
  t.name.clear();
  t.description.reset();
  t.status = ServiceIdentityStatus::kDeleted;
  t.updated_at = deleted_at;
  return t;
}

void sort_keys_newest_first(std::vector<ApiKeyRecord>& keys) {
  std::stable_sort(keys.begin(), keys.end(),
                   [](const ApiKeyRecord& a, const ApiKeyRecord& b) { return a.created_at > b.created_at; });
}

std::string activity_event_name(std::string_view subject) {
  constexpr std::string_view kPackage = "ruk.events.v1";
  if (!subject.starts_with(kPackage)) return std::string(subject);
  subject.remove_prefix(kPackage.size());
  while (subject.starts_with('.')) subject.remove_prefix(1);
  return std::string(subject);
}

}  // namespace ruk::keys
