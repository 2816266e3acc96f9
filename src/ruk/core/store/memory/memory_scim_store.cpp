#include "ruk/core/store/memory/memory_scim_store.hpp"

#include <algorithm>

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/store/memory/key_range.hpp"
#include "ruk/core/store/memory/state/scim_state.hpp"

namespace ruk::store::memory {

namespace {

// Names are unique within an organisation by their full Unicode lower-casing; the organisation
// id itself is kept as given.
OrgText claim_key(const std::string& organisation_id, const std::string& name) {
  return {organisation_id, unicode_lower(name)};
}

// Answers the other holder, or takes (or keeps) the claim and answers none.
std::optional<std::string> claim(std::map<OrgText, std::string>& claims, OrgText key, const std::string& id) {
  auto [held, inserted] = claims.try_emplace(std::move(key), id);
  if (!inserted && held->second != id) return held->second;
  return std::nullopt;
}

void release(std::map<OrgText, std::string>& claims, const OrgText& key, const std::string& id) {
  auto held = claims.find(key);
  if (held != claims.end() && held->second == id) claims.erase(held);
}

template <class Record>
std::vector<Record> records_of(const std::map<std::string, std::map<std::string, Record>>& by_organisation,
                               const std::string& organisation_id) {
  std::vector<Record> out;
  if (auto records = by_organisation.find(organisation_id); records != by_organisation.end())
    for (const auto& [id, record] : records->second) out.push_back(record);
  return out;
}

template <class Record>
std::optional<Record> record_of(const std::map<std::string, std::map<std::string, Record>>& by_organisation,
                                const std::string& organisation_id, const std::string& id) {
  auto records = by_organisation.find(organisation_id);
  if (records == by_organisation.end()) return std::nullopt;
  return copy_of(records->second, id);
}

ScimSettingsRecord default_settings(const std::string& organisation_id, Instant now) {
  return ScimSettingsRecord{organisation_id, std::nullopt, now, std::nullopt, false, true};
}

}  // namespace

MemoryScimStore::MemoryScimStore(const std::shared_ptr<MemoryStore>& store) : state_(store->area<ScimState>()) {}

// ---- Settings and activity ----

StoreResult<std::optional<ScimSettingsRecord>> MemoryScimStore::get_scim_config(const std::string& organisation_id) {
  return state_.locked([&](ScimState& s) { return copy_of(s.settings, organisation_id); });
}

StoreResult<void> MemoryScimStore::put_scim_config(const ScimSettingsRecord& settings,
                                                   std::span<const OutboxEvent> events) {
  state_.locked([&](ScimState& s, LockedStore& lock) {
    s.settings.insert_or_assign(settings.organisation_id, settings);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryScimStore::record_scim_activity(const std::string& organisation_id, Instant at,
                                                        const std::optional<std::string>& last_error,
                                                        const ScimActivityRecord& activity) {
  const Instant now = state_.store().now_utc();
  state_.locked([&](ScimState& s) {
    ScimSettingsRecord& settings =
        s.settings.try_emplace(organisation_id, default_settings(organisation_id, now)).first->second;
    settings.last_sync_at = at;
    settings.last_sync_error = last_error;
    s.activity[organisation_id].push_back(activity);
  });
  return {};
}

StoreResult<std::vector<ScimActivityRecord>> MemoryScimStore::list_scim_activity(const std::string& organisation_id,
                                                                                 std::uint64_t limit) {
  auto log = state_.locked(
      [&](ScimState& s) { return copy_of(s.activity, organisation_id).value_or(std::vector<ScimActivityRecord>{}); });
  std::ranges::stable_sort(log, [](const ScimActivityRecord& a, const ScimActivityRecord& b) {
    return a.occurred_at != b.occurred_at ? a.occurred_at > b.occurred_at : a.id > b.id;
  });
  if (log.size() > limit) log.resize(limit);
  return log;
}

// ---- People ----

StoreResult<std::optional<std::string>> MemoryScimStore::claim_scim_user_name(const std::string& organisation_id,
                                                                              const std::string& user_name,
                                                                              const std::string& user_id) {
  return state_.locked(
      [&](ScimState& s) { return claim(s.user_name_claims, claim_key(organisation_id, user_name), user_id); });
}

StoreResult<void> MemoryScimStore::release_scim_user_name(const std::string& organisation_id,
                                                          const std::string& user_name, const std::string& user_id) {
  state_.locked([&](ScimState& s) { release(s.user_name_claims, claim_key(organisation_id, user_name), user_id); });
  return {};
}

StoreResult<std::optional<std::string>> MemoryScimStore::find_scim_user_by_name(const std::string& organisation_id,
                                                                                const std::string& user_name) {
  return state_.locked(
      [&](ScimState& s) { return copy_of(s.user_name_claims, claim_key(organisation_id, user_name)); });
}

StoreResult<std::optional<std::string>> MemoryScimStore::find_scim_user_by_external_id(
    const std::string& organisation_id, const std::string& external_id) {
  return state_.locked([&](ScimState& s) { return copy_of(s.external_ids, OrgText{organisation_id, external_id}); });
}

StoreResult<std::optional<ScimUserRecord>> MemoryScimStore::get_scim_user(const std::string& organisation_id,
                                                                          const std::string& user_id) {
  return state_.locked([&](ScimState& s) { return record_of(s.users, organisation_id, user_id); });
}

StoreResult<std::vector<ScimUserRecord>> MemoryScimStore::list_scim_users(const std::string& organisation_id) {
  return state_.locked([&](ScimState& s) { return records_of(s.users, organisation_id); });
}

StoreResult<void> MemoryScimStore::put_scim_user(const ScimUserRecord& user,
                                                 const std::optional<ScimUserRecord>& previous,
                                                 std::span<const OutboxEvent> events) {
  state_.locked([&](ScimState& s, LockedStore& lock) {
    if (previous && previous->external_id) s.external_ids.erase({user.organisation_id, *previous->external_id});
    if (user.external_id) s.external_ids.insert_or_assign({user.organisation_id, *user.external_id}, user.id);
    s.users[user.organisation_id].insert_or_assign(user.id, user);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryScimStore::delete_scim_user(const ScimUserRecord& user, std::span<const OutboxEvent> events) {
  state_.locked([&](ScimState& s, LockedStore& lock) {
    if (user.external_id) release(s.external_ids, {user.organisation_id, *user.external_id}, user.id);
    release(s.user_name_claims, claim_key(user.organisation_id, user.user_name), user.id);
    if (auto users = s.users.find(user.organisation_id); users != s.users.end()) users->second.erase(user.id);
    lock.append_outbox(events);
  });
  return {};
}

// ---- Groups ----

StoreResult<std::optional<std::string>> MemoryScimStore::claim_scim_group_name(const std::string& organisation_id,
                                                                               const std::string& display_name,
                                                                               const std::string& group_id) {
  return state_.locked(
      [&](ScimState& s) { return claim(s.group_name_claims, claim_key(organisation_id, display_name), group_id); });
}

StoreResult<void> MemoryScimStore::release_scim_group_name(const std::string& organisation_id,
                                                           const std::string& display_name,
                                                           const std::string& group_id) {
  state_.locked(
      [&](ScimState& s) { release(s.group_name_claims, claim_key(organisation_id, display_name), group_id); });
  return {};
}

StoreResult<std::optional<ScimGroupRecord>> MemoryScimStore::get_scim_group(const std::string& organisation_id,
                                                                            const std::string& group_id) {
  return state_.locked([&](ScimState& s) { return record_of(s.groups, organisation_id, group_id); });
}

StoreResult<std::vector<ScimGroupRecord>> MemoryScimStore::list_scim_groups(const std::string& organisation_id) {
  return state_.locked([&](ScimState& s) { return records_of(s.groups, organisation_id); });
}

StoreResult<void> MemoryScimStore::put_scim_group(const ScimGroupRecord& group, std::span<const OutboxEvent> events) {
  state_.locked([&](ScimState& s, LockedStore& lock) {
    s.groups[group.organisation_id].insert_or_assign(group.id, group);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryScimStore::delete_scim_group(const ScimGroupRecord& group,
                                                     std::span<const OutboxEvent> events) {
  state_.locked([&](ScimState& s, LockedStore& lock) {
    release(s.group_name_claims, claim_key(group.organisation_id, group.display_name), group.id);
    if (auto groups = s.groups.find(group.organisation_id); groups != s.groups.end()) groups->second.erase(group.id);
    erase_with_prefix(s.memberships, std::tie(group.organisation_id, group.id));
    lock.append_outbox(events);
  });
  return {};
}

// ---- Memberships and access grants ----

StoreResult<std::vector<std::string>> MemoryScimStore::list_scim_group_members(const std::string& organisation_id,
                                                                               const std::string& group_id) {
  return state_.locked([&](ScimState& s) {
    std::vector<std::string> out;
    for_each_with_prefix(s.memberships, std::tie(organisation_id, group_id),
                         [&](const auto& m) { out.push_back(std::get<2>(m)); });
    return out;
  });
}

StoreResult<std::vector<std::string>> MemoryScimStore::list_scim_user_groups(const std::string& organisation_id,
                                                                             const std::string& user_id) {
  return state_.locked([&](ScimState& s) {
    std::vector<std::string> out;
    for_each_with_prefix(s.memberships, std::tie(organisation_id), [&](const auto& m) {
      if (std::get<2>(m) == user_id) out.push_back(std::get<1>(m));  // groups come in ascending order
    });
    return out;
  });
}

StoreResult<void> MemoryScimStore::change_scim_group_members(const std::string& organisation_id,
                                                             const std::string& group_id,
                                                             std::span<const std::string> added,
                                                             std::span<const std::string> removed,
                                                             std::span<const OutboxEvent> events) {
  state_.locked([&](ScimState& s, LockedStore& lock) {
    for (const auto& user : removed) s.memberships.erase({organisation_id, group_id, user});
    for (const auto& user : added) s.memberships.emplace(organisation_id, group_id, user);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::vector<AccessGrantRecord>> MemoryScimStore::list_scim_user_grants(const std::string& organisation_id,
                                                                                   const std::string& user_id) {
  return state_.locked([&](ScimState& s) {
    std::vector<AccessGrantRecord> out;
    for_each_with_prefix(s.grants, std::tie(organisation_id, user_id),
                         [&](const auto& entry) { out.push_back(entry.second); });
    return out;
  });
}

StoreResult<std::vector<AccessGrantRecord>> MemoryScimStore::list_scim_grants(const std::string& organisation_id) {
  return state_.locked([&](ScimState& s) {
    std::vector<AccessGrantRecord> out;
    for_each_with_prefix(s.grants, std::tie(organisation_id), [&](const auto& entry) { out.push_back(entry.second); });
    return out;
  });
}

StoreResult<void> MemoryScimStore::change_scim_grants(std::span<const AccessGrantRecord> write,
                                                      std::span<const AccessGrantRecord> remove,
                                                      std::span<const OutboxEvent> events) {
  state_.locked([&](ScimState& s, LockedStore& lock) {
    for (const auto& g : remove) s.grants.erase({g.organisation_id, g.user_id, g.workspace_id, g.source});
    for (const auto& g : write) s.grants.insert_or_assign({g.organisation_id, g.user_id, g.workspace_id, g.source}, g);
    lock.append_outbox(events);
  });
  return {};
}

// ---- Organisation domains ----

StoreResult<std::vector<OrganisationDomainRecord>> MemoryScimStore::list_organisation_domains(
    const std::string& organisation_id) {
  return state_.locked([&](ScimState& s) { return records_of(s.domains, organisation_id); });
}

StoreResult<void> MemoryScimStore::put_organisation_domain(const OrganisationDomainRecord& domain,
                                                           std::span<const OutboxEvent> events) {
  state_.locked([&](ScimState& s, LockedStore& lock) {
    s.domains[domain.organisation_id].insert_or_assign(domain.domain, domain);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryScimStore::delete_organisation_domain(const OrganisationDomainRecord& domain,
                                                              std::span<const OutboxEvent> events) {
  state_.locked([&](ScimState& s, LockedStore& lock) {
    if (auto domains = s.domains.find(domain.organisation_id); domains != s.domains.end())
      domains->second.erase(domain.domain);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::vector<std::string>> MemoryScimStore::find_verified_domain_organisations(const std::string& domain) {
  return state_.locked([&](ScimState& s) {
    std::vector<std::string> out;
    for (const auto& [organisation_id, domains] : s.domains)
      if (auto found = domains.find(domain); found != domains.end() && found->second.verified_at)
        out.push_back(organisation_id);
    return out;
  });
}

}  // namespace ruk::store::memory
