#include "ruk/core/store/memory/memory_organisation_store.hpp"

#include <algorithm>

#include "ruk/core/store/memory/memory_workspace_store.hpp"
#include "ruk/core/store/memory/paging.hpp"
#include "ruk/core/store/memory/state/organisation_state.hpp"
#include "ruk/core/store/memory/state/workspace_state.hpp"
#include "ruk/core/store/memory/text_keys.hpp"
#include "ruk/core/store/organisation_update.hpp"
#include "ruk/core/store/user_update.hpp"

namespace ruk::store::memory {

namespace {

constexpr std::size_t kSearchTextLimit = 32;

OrganisationRecord* find_organisation(OrganisationState& state, const std::string& id) {
  auto found = state.organisations.find(id);
  return found == state.organisations.end() ? nullptr : &found->second;
}

StoreError organisation_missing() { return StoreError::backend("organisation missing"); }

// Claims the slug and stores the organisation; Conflict "organisation slug" when the slug is taken.
StoreResult<void> insert_organisation(OrganisationState& orgs, const OrganisationRecord& record) {
  if (orgs.slugs.contains(record.slug)) return fail(StoreError::conflict("organisation slug"));
  orgs.slugs.emplace(record.slug, record.id);
  orgs.organisations.insert_or_assign(record.id, record);
  return {};
}

// Runs `change` on a stored organisation and records the events; "organisation missing" otherwise.
template <class Change>
StoreResult<void> change_organisation(const Area<OrganisationState>& area, const std::string& id,
                                      std::span<const OutboxEvent> events, Change change) {
  return area.locked([&](OrganisationState& state, LockedStore& lock) -> StoreResult<void> {
    OrganisationRecord* stored = find_organisation(state, id);
    if (!stored) return fail(organisation_missing());
    change(*stored);
    lock.append_outbox(events);
    return {};
  });
}

void adjust_user_count(OrganisationState& state, const std::string& organisation_id, int delta) {
  OrganisationRecord* org = find_organisation(state, organisation_id);
  if (!org || delta == 0) return;
  if (delta > 0)
    org->user_count += static_cast<std::uint64_t>(delta);
  else
    org->user_count -= std::min<std::uint64_t>(org->user_count, static_cast<std::uint64_t>(-delta));
}

bool is_deactivated(const UserRecord& user) { return user.status == UserStatus::kDeactivated; }

}  // namespace

MemoryOrganisationStore::MemoryOrganisationStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<OrganisationState>()) {}

MemoryUserStore::MemoryUserStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<OrganisationState>()), spaces_(store->area<WorkspaceState>()) {}

StoreResult<void> MemoryOrganisationStore::create_organisation(const OrganisationRecord& record,
                                                               std::span<const OutboxEvent> events) {
  return state_.locked([&](OrganisationState& state, LockedStore& lock) -> StoreResult<void> {
    RUK_CHECK(insert_organisation(state, record));
    lock.append_outbox(events);
    return {};
  });
}

StoreResult<void> MemoryOrganisationStore::create_organisation_with_owner(const OrganisationRecord& record,
                                                                          const UserRecord& owner,
                                                                          std::span<const OutboxEvent> events) {
  return state_.locked([&](OrganisationState& state, LockedStore& lock) -> StoreResult<void> {
    RUK_CHECK(insert_organisation(state, record));
    state.users[record.id].insert_or_assign(owner.id, owner);
    lock.append_outbox(events);
    return {};
  });
}

StoreResult<std::optional<OrganisationRecord>> MemoryOrganisationStore::get_organisation(const std::string& id) {
  return state_.locked([&](OrganisationState& state) -> std::optional<OrganisationRecord> {
    const OrganisationRecord* org = find_organisation(state, id);
    if (!org) return std::nullopt;
    return *org;
  });
}

StoreResult<std::optional<OrganisationRecord>> MemoryOrganisationStore::get_organisation_by_slug(
    const std::string& slug) {
  return state_.locked([&](OrganisationState& state) -> std::optional<OrganisationRecord> {
    auto id = state.slugs.find(slug);
    if (id == state.slugs.end()) return std::nullopt;
    const OrganisationRecord* org = find_organisation(state, id->second);
    if (!org) return std::nullopt;
    return *org;
  });
}

StoreResult<std::optional<OrganisationRecord>> MemoryOrganisationStore::find_organisation_by_issuer(
    const std::string& issuer_org_id) {
  return state_.locked([&](OrganisationState& state) -> std::optional<OrganisationRecord> {
    for (const auto& [id, org] : state.organisations)
      if (org.issuer_org_id == issuer_org_id) return org;
    return std::nullopt;
  });
}

StoreResult<Page<OrganisationRecord>> MemoryOrganisationStore::list_organisations(const PageRequest& page) {
  return state_.locked([&](OrganisationState& state) {
    const auto& slugs = state.slugs;
    std::vector<OrganisationRecord> matches;
    auto it = page.cursor ? slugs.upper_bound(*page.cursor) : slugs.begin();
    for (; it != slugs.end() && !page_full(matches.size(), page.limit); ++it)
      if (const OrganisationRecord* org = find_organisation(state, it->second)) matches.push_back(*org);
    return cut_page(std::move(matches), page.limit, [](const OrganisationRecord& org) { return org.slug; });
  });
}

StoreResult<void> MemoryOrganisationStore::update_organisation(const OrganisationRecord& record,
                                                               std::span<const OutboxEvent> events) {
  return change_organisation(state_, record.id, events, [&](OrganisationRecord& stored) {
    stored = apply_organisation_update(std::move(stored), record);
  });
}

StoreResult<OrganisationRecord> MemoryOrganisationStore::change_organisation_profile(
    const std::string& organisation_id, const OrganisationProfileChange& change, std::span<const OutboxEvent> events) {
  OrganisationRecord written;
  RUK_CHECK(change_organisation(state_, organisation_id, events, [&](OrganisationRecord& stored) {
    stored = apply_organisation_change(std::move(stored), change);
    written = stored;
  }));
  return written;
}

StoreResult<bool> MemoryOrganisationStore::swap_login_config(const std::string& organisation_id,
                                                             const LoginConfigRecord& expected,
                                                             const LoginConfigRecord& replacement, Instant at,
                                                             std::span<const OutboxEvent> events) {
  return state_.locked([&](OrganisationState& state, LockedStore& lock) -> StoreResult<bool> {
    OrganisationRecord* stored = find_organisation(state, organisation_id);
    if (!stored) return fail(organisation_missing());
    if (!(stored->login_config == expected)) return false;
    stored->login_config = replacement;
    stored->updated_at = at;
    lock.append_outbox(events);
    return true;
  });
}

StoreResult<void> MemoryOrganisationStore::set_organisation_logo(const std::string& organisation_id,
                                                                 const std::optional<ImageName>& logo, Instant at,
                                                                 std::span<const OutboxEvent> events) {
  return change_organisation(state_, organisation_id, events, [&](OrganisationRecord& stored) {
    stored.logo = logo;
    stored.updated_at = at;
  });
}

StoreResult<void> MemoryOrganisationStore::set_app_approval(const std::string& organisation_id,
                                                            AppApproval app_approval, Instant at,
                                                            std::span<const OutboxEvent> events) {
  return change_organisation(state_, organisation_id, events, [&](OrganisationRecord& stored) {
    stored.app_approval = app_approval;
    stored.updated_at = at;
  });
}

StoreResult<void> MemoryUserStore::create_user(const UserRecord& record, std::span<const OutboxEvent> events) {
  return state_.locked([&](OrganisationState& state, LockedStore& lock) -> StoreResult<void> {
    auto& users = state.users[record.organisation_id];
    for (const auto& [id, user] : users)
      if (user.email_lower == record.email_lower) return fail(StoreError::conflict("user email"));
    users.insert_or_assign(record.id, record);
    if (!is_deactivated(record)) adjust_user_count(state, record.organisation_id, +1);
    lock.append_outbox(events);
    return {};
  });
}

StoreResult<std::optional<UserRecord>> MemoryUserStore::get_user(const std::string& organisation_id,
                                                                 const std::string& user_id) {
  return state_.locked([&](OrganisationState& state) -> std::optional<UserRecord> {
    auto org = state.users.find(organisation_id);
    if (org == state.users.end()) return std::nullopt;
    auto user = org->second.find(user_id);
    if (user == org->second.end()) return std::nullopt;
    return user->second;
  });
}

StoreResult<std::optional<UserRecord>> MemoryUserStore::find_user_by_email(const std::string& organisation_id,
                                                                           const std::string& email_lower) {
  return state_.locked([&](OrganisationState& state) -> std::optional<UserRecord> {
    auto org = state.users.find(organisation_id);
    if (org == state.users.end()) return std::nullopt;
    for (const auto& [id, user] : org->second)
      if (user.email_lower == email_lower) return user;
    return std::nullopt;
  });
}

StoreResult<Page<UserRecord>> MemoryUserStore::list_users_after_email(const std::string& organisation_id,
                                                                      const PageRequest& page,
                                                                      const std::optional<std::string>& search) {
  const std::optional<std::string> wanted =
      search ? std::optional(search_key(*search, kSearchTextLimit)) : std::nullopt;
  return state_.locked([&](OrganisationState& state) {
    std::vector<UserRecord> users;
    if (auto org = state.users.find(organisation_id); org != state.users.end())
      for (const auto& [id, user] : org->second) users.push_back(user);
    std::stable_sort(users.begin(), users.end(),
                     [](const UserRecord& a, const UserRecord& b) { return a.email_lower < b.email_lower; });
    std::vector<UserRecord> matches;
    for (auto& user : users) {
      if (page_full(matches.size(), page.limit)) break;
      if (wanted && std::find(user.search_prefixes.begin(), user.search_prefixes.end(), *wanted) ==
                        user.search_prefixes.end())
        continue;
      if (page.cursor && !(user.email_lower > *page.cursor)) continue;
      matches.push_back(std::move(user));
    }
    return cut_page(std::move(matches), page.limit, [](const UserRecord& u) { return u.email_lower; });
  });
}

StoreResult<void> MemoryUserStore::update_user(const UserRecord& before, const UserRecord& after,
                                               std::span<const OutboxEvent> events) {
  if (after.organisation_id != before.organisation_id || after.id != before.id ||
      after.email_lower != before.email_lower)
    return fail(StoreError::backend("a user's organisation, id and email cannot change"));
  return state_.locked([&](OrganisationState& state, LockedStore& lock) -> StoreResult<void> {
    auto org = state.users.find(before.organisation_id);
    if (org == state.users.end()) return fail(StoreError::user_changed());
    auto found = org->second.find(before.id);
    if (found == org->second.end()) return fail(StoreError::user_changed());
    UserRecord& stored = found->second;

    if (user_moved_on(stored, before, after)) return fail(StoreError::user_changed());

    if (is_active_owner(before) && !is_active_owner(after)) {
      const bool another_owner = std::any_of(org->second.begin(), org->second.end(), [&](const auto& item) {
        return item.first != before.id && is_active_owner(item.second);
      });
      if (!another_owner) return fail(StoreError::last_owner());
    }

    stored = merge_user_update(stored, before, after);

    adjust_user_count(state, before.organisation_id, (is_deactivated(before) ? 1 : 0) - (is_deactivated(after) ? 1 : 0));
    lock.append_outbox(events);
    return {};
  });
}

StoreResult<std::uint64_t> MemoryUserStore::count_active_owners(const std::string& organisation_id) {
  return state_.locked([&](OrganisationState& state) -> std::uint64_t {
    auto org = state.users.find(organisation_id);
    if (org == state.users.end()) return 0;
    return static_cast<std::uint64_t>(
        std::count_if(org->second.begin(), org->second.end(), [](const auto& item) { return is_active_owner(item.second); }));
  });
}

StoreResult<std::vector<UserRef>> MemoryUserStore::find_users_by_identity(const UserIdentity& identity) {
  return state_.locked([&](OrganisationState& state) {
    std::vector<UserRef> found;
    for (const auto& [organisation_id, users] : state.users)
      for (const auto& [id, user] : users)
        if (user.identity == identity) found.push_back(UserRef{organisation_id, id});
    return found;
  });
}

StoreResult<void> MemoryUserStore::delete_user(const UserRecord& record, std::span<const OutboxEvent> events) {
  state_.locked([&](OrganisationState& state, LockedStore& lock) {
    // The count follows the removed row's status, not the caller's copy, which may be stale.
    std::optional<UserRecord> removed;
    if (auto org = state.users.find(record.organisation_id); org != state.users.end())
      if (auto found = org->second.find(record.id); found != org->second.end()) {
        removed = std::move(found->second);
        org->second.erase(found);
      }
    remove_user_memberships(spaces_.in(lock), record.organisation_id, record.id);
    if (!removed) return;
    if (!is_deactivated(*removed)) adjust_user_count(state, record.organisation_id, -1);
    lock.append_outbox(events);
  });
  return {};
}

}  // namespace ruk::store::memory
