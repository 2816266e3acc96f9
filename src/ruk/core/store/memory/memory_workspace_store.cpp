#include "ruk/core/store/memory/memory_workspace_store.hpp"

#include "ruk/core/store/memory/memory_ledger_store.hpp"
#include "ruk/core/store/memory/paging.hpp"
#include "ruk/core/store/memory/state/ledger_state.hpp"
#include "ruk/core/store/memory/state/organisation_state.hpp"
#include "ruk/core/store/memory/state/workspace_state.hpp"
#include "ruk/core/store/memory/text_keys.hpp"

namespace ruk::store::memory {

namespace {

SpaceKey key_of(const WorkspaceRecord& record) { return {record.organisation_id, record.id}; }

std::pair<std::string, std::string> name_index_key(const std::string& organisation_id, const std::string& name) {
  return {organisation_id, name_key(name)};
}

// The stored record with the given record's status, revision, updated_at and archived_at, and the
// deletion as the caller says; everything else stays as stored.
WorkspaceRecord merged(const WorkspaceRecord& stored, const WorkspaceRecord& given,
                       const std::optional<WorkspaceDeletion>& deletion) {
  WorkspaceRecord out = stored;
  out.status = given.status;
  out.revision = given.revision;
  out.updated_at = given.updated_at;
  out.archived_at = given.archived_at;
  out.deletion = deletion;
  return out;
}

std::optional<Instant> purge_after_of(const WorkspaceRecord& record) {
  if (!record.deletion) return std::nullopt;
  return record.deletion->purge_after;
}

template <class Members, class Visit>
void for_space_members(Members& members, const std::string& organisation_id, const std::string& workspace_id,
                       Visit visit) {
  for (auto it = members.lower_bound(std::tuple(organisation_id, workspace_id, std::string()));
       it != members.end() && std::get<0>(it->first) == organisation_id && std::get<1>(it->first) == workspace_id;
       ++it)
    if (!visit(it->second)) return;
}

}  // namespace

void remove_user_memberships(WorkspaceState& spaces, const std::string& organisation_id, const std::string& user_id) {
  auto& members = spaces.members;
  for (auto it = members.lower_bound(std::tuple(organisation_id, std::string(), std::string()));
       it != members.end() && std::get<0>(it->first) == organisation_id;) {
    if (std::get<2>(it->first) == user_id)
      it = members.erase(it);
    else
      ++it;
  }
}

MemoryWorkspaceStore::MemoryWorkspaceStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<WorkspaceState>()),
      orgs_(store->area<OrganisationState>()),
      ledger_(store->area<LedgerState>()) {}

StoreResult<void> MemoryWorkspaceStore::create_workspace(const WorkspaceRecord& record,
                                                         std::span<const WorkspaceMemberRecord> members,
                                                         std::span<const OutboxEvent> events) {
  auto index_key = name_index_key(record.organisation_id, record.name);
  return state_.locked([&](WorkspaceState& spaces, LockedStore& lock) -> StoreResult<void> {
    auto holder = spaces.names.find(index_key);
    if (holder != spaces.names.end() && holder->second != record.id) return fail(StoreError::conflict("space name"));
    spaces.names.insert_or_assign(std::move(index_key), record.id);
    spaces.workspaces.insert_or_assign(key_of(record), record);
    for (const auto& member : members)
      spaces.members.insert_or_assign(std::tuple(member.organisation_id, member.workspace_id, member.user_id), member);
    lock.append_outbox(events);
    return {};
  });
}

StoreResult<std::optional<WorkspaceRecord>> MemoryWorkspaceStore::get_workspace(const std::string& organisation_id,
                                                                                const std::string& workspace_id) {
  return state_.locked([&](WorkspaceState& state, LockedStore& lock) -> StoreResult<std::optional<WorkspaceRecord>> {
    if (auto hit = lock.faults().take(Fault::kGetWorkspace)) return fail(std::move(hit->error));
    auto found = state.workspaces.find(SpaceKey{organisation_id, workspace_id});
    if (found == state.workspaces.end()) return std::optional<WorkspaceRecord>();
    return std::optional(found->second);
  });
}

StoreResult<std::vector<WorkspaceRecord>> MemoryWorkspaceStore::list_workspaces(const std::string& organisation_id) {
  return state_.locked([&](WorkspaceState& state) {
    std::vector<WorkspaceRecord> out;
    const auto& spaces = state.workspaces;
    for (auto it = spaces.lower_bound(SpaceKey{organisation_id, ""}); it != spaces.end() && it->first.first == organisation_id; ++it)
      out.push_back(it->second);
    return out;
  });
}

StoreResult<void> MemoryWorkspaceStore::update_workspace(const WorkspaceRecord& record,
                                                         const std::optional<std::string>& previous_name,
                                                         std::span<const OutboxEvent> events) {
  auto new_key = name_index_key(record.organisation_id, record.name);
  auto old_key = previous_name ? std::optional(name_index_key(record.organisation_id, *previous_name)) : std::nullopt;
  return state_.locked([&](WorkspaceState& spaces, LockedStore& lock) -> StoreResult<void> {
    if (old_key) {
      auto holder = spaces.names.find(new_key);
      if (holder != spaces.names.end() && holder->second != record.id) return fail(StoreError::conflict("space name"));
      spaces.names.insert_or_assign(new_key, record.id);
      if (*old_key != new_key) {
        auto old_holder = spaces.names.find(*old_key);
        if (old_holder != spaces.names.end() && old_holder->second == record.id) spaces.names.erase(old_holder);
      }
    }
    if (record.deletion) spaces.deletions.insert_or_assign(key_of(record), PendingDeletion{record.deletion->purge_after, {}});
    auto stored = spaces.workspaces.find(key_of(record));
    WorkspaceRecord copy = record;
    if (!copy.deletion && stored != spaces.workspaces.end() && stored->second.deletion)
      copy.deletion = stored->second.deletion;
    spaces.workspaces.insert_or_assign(key_of(record), std::move(copy));
    lock.append_outbox(events);
    return {};
  });
}

StoreResult<std::string> MemoryWorkspaceStore::ensure_default_workspace(const std::string& organisation_id,
                                                                        const std::string& workspace_id) {
  return orgs_.locked([&](OrganisationState& orgs) -> StoreResult<std::string> {
    auto org = orgs.organisations.find(organisation_id);
    if (org == orgs.organisations.end()) return fail(StoreError::backend("no organisation"));
    if (!org->second.default_workspace_id) org->second.default_workspace_id = workspace_id;
    return *org->second.default_workspace_id;
  });
}

StoreResult<bool> MemoryWorkspaceStore::mark_workspace_deleted(const WorkspaceRecord& record,
                                                               std::int64_t expected_revision,
                                                               std::span<const OutboxEvent> events) {
  return state_.locked([&](WorkspaceState& spaces, LockedStore& lock) -> StoreResult<bool> {
    const SpaceKey key = key_of(record);
    if (auto injected = lock.faults().take_injected<WorkspaceRecord>(Fault::kMarkWorkspaceDeleted))
      spaces.workspaces.insert_or_assign(key, std::move(*injected));
    auto stored = spaces.workspaces.find(key);
    if (stored == spaces.workspaces.end() || !record.deletion) return false;
    const Instant purge_after = record.deletion->purge_after;

    if (stored->second.deletion) {
      // A repeat of a mark that already changed the record finishes it; any other mark is refused.
      if (!(merged(stored->second, record, record.deletion) == stored->second)) return false;
      spaces.deletions.insert_or_assign(key, PendingDeletion{purge_after, {}});
      lock.append_new_outbox(events);
      return true;
    }
    if (stored->second.revision != expected_revision) return false;
    stored->second = merged(stored->second, record, record.deletion);
    if (auto hit = lock.faults().take(Fault::kMarkWorkspaceDeleted)) return fail(std::move(hit->error));
    spaces.deletions.insert_or_assign(key, PendingDeletion{purge_after, {}});
    lock.append_outbox(events);
    return true;
  });
}

StoreResult<std::vector<DeletedWorkspace>> MemoryWorkspaceStore::list_deleted_workspaces() {
  return state_.locked([&](WorkspaceState& spaces, LockedStore& lock) {
    std::vector<DeletedWorkspace> waiting;
    for (auto it = spaces.deletions.begin(); it != spaces.deletions.end();) {
      auto stored = spaces.workspaces.find(it->first);
      if (stored == spaces.workspaces.end()) {
        lock.append_new_outbox(it->second.saved_events);  // a delete cut short
        it = spaces.deletions.erase(it);
      } else if (purge_after_of(stored->second) != std::optional(it->second.purge_after)) {
        auto restore = spaces.restores.find(it->first);  // a restore cut short
        if (restore != spaces.restores.end()) lock.append_new_outbox(restore->second);
        it = spaces.deletions.erase(it);
      } else {
        waiting.push_back(DeletedWorkspace{it->first.first, it->first.second, it->second.purge_after});
        ++it;
      }
    }
    return waiting;
  });
}

StoreResult<bool> MemoryWorkspaceStore::restore_workspace(const WorkspaceRecord& record,
                                                          const std::optional<Instant>& expected_purge_after,
                                                          std::span<const OutboxEvent> events) {
  return state_.locked([&](WorkspaceState& spaces, LockedStore& lock) -> StoreResult<bool> {
    const SpaceKey key = key_of(record);
    auto stored = spaces.workspaces.find(key);
    if (stored == spaces.workspaces.end()) return false;
    if (purge_after_of(stored->second) != expected_purge_after) return false;
    stored->second = merged(stored->second, record, std::nullopt);
    spaces.restores.insert_or_assign(key, std::vector<OutboxEvent>(events.begin(), events.end()));
    if (auto hit = lock.faults().take(Fault::kRestoreWorkspace)) return fail(std::move(hit->error));
    spaces.deletions.erase(key);
    lock.append_outbox(events);
    return true;
  });
}

StoreResult<bool> MemoryWorkspaceStore::delete_workspace(const WorkspaceRecord& record,
                                                         std::span<const OutboxEvent> events) {
  auto index_key = name_index_key(record.organisation_id, record.name);
  return state_.locked([&](WorkspaceState& spaces, LockedStore& lock) -> StoreResult<bool> {
    const SpaceKey key = key_of(record);
    if (!record.deletion) return false;
    const Instant purge_after = record.deletion->purge_after;
    auto pending = spaces.deletions.find(key);
    auto stored = spaces.workspaces.find(key);
    if (pending == spaces.deletions.end() || pending->second.purge_after != purge_after ||
        stored == spaces.workspaces.end() || purge_after_of(stored->second) != std::optional(purge_after) ||
        stored->second.name != record.name)
      return false;
    pending->second.saved_events.assign(events.begin(), events.end());
    spaces.workspaces.erase(stored);
    spaces.restores.erase(key);
    if (auto holder = spaces.names.find(index_key); holder != spaces.names.end() && holder->second == record.id)
      spaces.names.erase(holder);
    if (auto hit = lock.faults().take(Fault::kDeleteWorkspace)) return fail(std::move(hit->error));
    spaces.deletions.erase(pending);
    lock.append_outbox(events);
    return true;
  });
}

StoreResult<std::optional<WorkspaceMemberRecord>> MemoryWorkspaceStore::get_member(const std::string& organisation_id,
                                                                                   const std::string& workspace_id,
                                                                                   const std::string& user_id) {
  return state_.locked([&](WorkspaceState& state) -> std::optional<WorkspaceMemberRecord> {
    auto found = state.members.find(std::tuple(organisation_id, workspace_id, user_id));
    if (found == state.members.end()) return std::nullopt;
    return found->second;
  });
}

StoreResult<Page<WorkspaceMemberRecord>> MemoryWorkspaceStore::list_members(const std::string& organisation_id,
                                                                            const std::string& workspace_id,
                                                                            const PageRequest& page) {
  return state_.locked([&](WorkspaceState& state) {
    std::vector<WorkspaceMemberRecord> matches;
    for_space_members(state.members, organisation_id, workspace_id, [&](const WorkspaceMemberRecord& m) {
      if (!page.cursor || m.user_id > *page.cursor) matches.push_back(m);
      return !page_full(matches.size(), page.limit);
    });
    return cut_page(std::move(matches), page.limit, [](const WorkspaceMemberRecord& m) { return m.user_id; });
  });
}

StoreResult<std::uint32_t> MemoryWorkspaceStore::count_members(const std::string& organisation_id,
                                                               const std::string& workspace_id) {
  return state_.locked([&](WorkspaceState& state) {
    std::uint32_t count = 0;
    for_space_members(state.members, organisation_id, workspace_id, [&](const WorkspaceMemberRecord&) {
      ++count;
      return true;
    });
    return count;
  });
}

StoreResult<std::uint32_t> MemoryWorkspaceStore::count_user_members(const std::string& organisation_id,
                                                                    const std::string& workspace_id) {
  return state_.locked([&](WorkspaceState& state) {
    std::uint32_t count = 0;
    for_space_members(state.members, organisation_id, workspace_id, [&](const WorkspaceMemberRecord& m) {
      if (m.member_type == MemberType::kUser) ++count;
      return true;
    });
    return count;
  });
}

StoreResult<std::vector<WorkspaceMemberRecord>> MemoryWorkspaceStore::list_user_memberships(
    const std::string& organisation_id, const std::string& user_id) {
  return state_.locked([&](WorkspaceState& state) {
    std::vector<WorkspaceMemberRecord> out;
    const auto& members = state.members;
    for (auto it = members.lower_bound(std::tuple(organisation_id, std::string(), std::string()));
         it != members.end() && std::get<0>(it->first) == organisation_id; ++it)
      if (std::get<2>(it->first) == user_id) out.push_back(it->second);
    return out;
  });
}

StoreResult<void> MemoryWorkspaceStore::put_member(std::span<const WorkspaceMemberRecord> members,
                                                   std::span<const OutboxEvent> events,
                                                   std::span<const AuditRecord> audit) {
  state_.locked([&](WorkspaceState& state, LockedStore& lock) {
    for (const auto& member : members)
      state.members.insert_or_assign(std::tuple(member.organisation_id, member.workspace_id, member.user_id),
                                                member);
    store_audit_entries(ledger_.in(lock), audit);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryWorkspaceStore::add_members(std::span<const WorkspaceMemberRecord> members,
                                                    std::span<const OutboxEvent> events,
                                                    std::span<const AuditRecord> audit) {
  return state_.locked([&](WorkspaceState& state, LockedStore& lock) -> StoreResult<void> {
    for (const auto& member : members) {
      if (state.members.contains(std::tuple(member.organisation_id, member.workspace_id, member.user_id))) {
        return fail(StoreError::conflict("space member"));
      }
    }
    for (const auto& member : members) {
      state.members.insert_or_assign(std::tuple(member.organisation_id, member.workspace_id, member.user_id), member);
    }
    store_audit_entries(ledger_.in(lock), audit);
    lock.append_outbox(events);
    return {};
  });
}

StoreResult<void> MemoryWorkspaceStore::remove_member(const std::string& organisation_id,
                                                      const std::string& workspace_id, const std::string& user_id,
                                                      std::span<const OutboxEvent> events) {
  state_.locked([&](WorkspaceState& state, LockedStore& lock) {
    state.members.erase(std::tuple(organisation_id, workspace_id, user_id));
    lock.append_outbox(events);
  });
  return {};
}

}  // namespace ruk::store::memory
