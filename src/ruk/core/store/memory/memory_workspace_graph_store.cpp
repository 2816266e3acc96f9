#include "ruk/core/store/memory/memory_workspace_graph_store.hpp"

#include "ruk/core/store/memory/key_range.hpp"
#include "ruk/core/store/memory/state/workspace_graph_state.hpp"

namespace ruk::store::memory {

namespace {

auto key_of(const WorkspaceConnectionRecord& r) {
  return std::tuple(r.organisation_id, r.from_workspace_id, r.to_workspace_id);
}

}  // namespace

MemoryWorkspaceGraphStore::MemoryWorkspaceGraphStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<WorkspaceGraphState>()) {}

StoreResult<std::vector<WorkspaceConnectionRecord>> MemoryWorkspaceGraphStore::list_space_connections(
    const std::string& organisation_id) {
  return state_.locked([&](WorkspaceGraphState& s) {
    std::vector<WorkspaceConnectionRecord> out;
    for_each_with_prefix(s.connections, std::tie(organisation_id),
                         [&](const auto& entry) { out.push_back(entry.second); });
    return out;
  });
}

StoreResult<std::optional<WorkspaceConnectionRecord>> MemoryWorkspaceGraphStore::get_space_connection(
    const std::string& organisation_id, const std::string& from_workspace_id, const std::string& to_workspace_id) {
  return state_.locked([&](WorkspaceGraphState& s) {
    return copy_of(s.connections, std::tuple(organisation_id, from_workspace_id, to_workspace_id));
  });
}

StoreResult<bool> MemoryWorkspaceGraphStore::put_space_connection(const WorkspaceConnectionRecord& record,
                                                                  std::span<const OutboxEvent> events) {
  return state_.locked([&](WorkspaceGraphState& s, LockedStore& lock) {
    if (!s.connections.try_emplace(key_of(record), record).second) return true;
    lock.append_outbox(events);
    return false;
  });
}

StoreResult<bool> MemoryWorkspaceGraphStore::update_space_connection(const WorkspaceConnectionRecord& record,
                                                                     std::uint64_t expected_revision,
                                                                     std::span<const OutboxEvent> events) {
  return state_.locked([&](WorkspaceGraphState& s, LockedStore& lock) {
    auto stored = s.connections.find(key_of(record));
    if (stored == s.connections.end() || stored->second.revision != expected_revision) return true;
    stored->second = record;
    lock.append_outbox(events);
    return false;
  });
}

StoreResult<bool> MemoryWorkspaceGraphStore::delete_space_connection(const WorkspaceConnectionRecord& record,
                                                                     std::uint64_t expected_revision,
                                                                     std::span<const OutboxEvent> events) {
  return state_.locked([&](WorkspaceGraphState& s, LockedStore& lock) {
    auto stored = s.connections.find(key_of(record));
    if (stored == s.connections.end() || stored->second.revision != expected_revision) return true;
    s.connections.erase(stored);
    lock.append_outbox(events);
    return false;
  });
}

StoreResult<std::vector<SpaceReachEntry>> MemoryWorkspaceGraphStore::list_connected_spaces(
    const std::string& organisation_id, const std::string& subject_id, const std::string& via_workspace_id) {
  return state_.locked([&](WorkspaceGraphState& s) {
    std::vector<SpaceReachEntry> out;
    for_each_with_prefix(s.reach, std::tie(organisation_id, subject_id, via_workspace_id),
                         [&](const auto& entry) { out.push_back(entry.second); });
    return out;
  });
}

StoreResult<std::optional<SpaceReachEntry>> MemoryWorkspaceGraphStore::find_space_connection(
    const std::string& organisation_id, const std::string& subject_id, const std::string& via_workspace_id,
    const std::string& workspace_id) {
  return state_.locked([&](WorkspaceGraphState& s) {
    return copy_of(s.reach, std::tuple(organisation_id, subject_id, via_workspace_id, workspace_id));
  });
}

}  // namespace ruk::store::memory
