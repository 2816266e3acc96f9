#include "ruk/core/store/memory/memory_package_store.hpp"

#include <algorithm>

#include "ruk/core/store/memory/key_range.hpp"
#include "ruk/core/store/memory/state/package_state.hpp"

namespace ruk::store::memory {

namespace {

auto version_key(const std::string& organisation_id, const std::string& workspace_id, const std::string& version_id) {
  return std::tuple(organisation_id, workspace_id, version_id);
}

std::vector<WorkspaceVersionRef> refs_of(const std::map<SpaceRefKey, WorkspaceVersionRef>& refs,
                                         const std::string& organisation_id) {
  std::vector<WorkspaceVersionRef> out;
  for_each_with_prefix(refs, std::tie(organisation_id), [&](const auto& entry) { out.push_back(entry.second); });
  return out;
}

void store_agents(PackageState& s, std::span<const WorkspaceAgentRecord> agents) {
  for (const auto& agent : agents)
    s.agents.insert_or_assign({agent.organisation_id, agent.workspace_id, agent.agent_id}, agent);
}

}  // namespace

MemoryPackageStore::MemoryPackageStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<PackageState>()) {}

// ---- Versions and the lists of current versions ----

StoreResult<bool> MemoryPackageStore::put_package(const PackageRecord& record, std::span<const PackageFile> files) {
  return state_.locked([&](PackageState& s) {
    const auto key = version_key(record.organisation_id, record.workspace_id, record.version_id);
    if (s.versions.contains(key)) return false;  // a stored version is never replaced
    StoredPackage stored{record, std::vector<PackageFile>(files.begin(), files.end())};
    std::ranges::stable_sort(stored.files, {}, &PackageFile::path);
    s.versions.emplace(key, std::move(stored));
    return true;
  });
}

StoreResult<std::optional<PackageRecord>> MemoryPackageStore::get_package(const std::string& organisation_id,
                                                                          const std::string& workspace_id,
                                                                          const std::string& version_id) {
  return state_.locked([&](PackageState& s) -> std::optional<PackageRecord> {
    auto stored = s.versions.find(version_key(organisation_id, workspace_id, version_id));
    if (stored == s.versions.end()) return std::nullopt;
    return stored->second.record;
  });
}

StoreResult<std::vector<PackageFile>> MemoryPackageStore::list_package_files(const std::string& organisation_id,
                                                                             const std::string& workspace_id,
                                                                             const std::string& version_id) {
  return state_.locked([&](PackageState& s) {
    auto stored = s.versions.find(version_key(organisation_id, workspace_id, version_id));
    return stored == s.versions.end() ? std::vector<PackageFile>{} : stored->second.files;
  });
}

StoreResult<std::optional<PackageFile>> MemoryPackageStore::get_package_file(const std::string& organisation_id,
                                                                             const std::string& workspace_id,
                                                                             const std::string& version_id,
                                                                             const std::string& path) {
  return state_.locked([&](PackageState& s) -> std::optional<PackageFile> {
    auto stored = s.versions.find(version_key(organisation_id, workspace_id, version_id));
    if (stored == s.versions.end()) return std::nullopt;
    const auto& files = stored->second.files;
    auto file = std::ranges::find(files, path, &PackageFile::path);
    if (file == files.end()) return std::nullopt;
    return *file;
  });
}

StoreResult<void> MemoryPackageStore::put_public_space(const WorkspaceVersionRef& reference) {
  state_.locked([&](PackageState& s) {
    s.public_spaces.insert_or_assign({reference.organisation_id, reference.workspace_id}, reference);
  });
  return {};
}

StoreResult<void> MemoryPackageStore::delete_public_space(const std::string& organisation_id,
                                                          const std::string& workspace_id) {
  state_.locked([&](PackageState& s) { s.public_spaces.erase({organisation_id, workspace_id}); });
  return {};
}

StoreResult<std::vector<WorkspaceVersionRef>> MemoryPackageStore::list_public_spaces(
    const std::string& organisation_id) {
  return state_.locked([&](PackageState& s) { return refs_of(s.public_spaces, organisation_id); });
}

StoreResult<void> MemoryPackageStore::put_always_on_space(const WorkspaceVersionRef& reference) {
  state_.locked([&](PackageState& s) {
    s.always_on_spaces.insert_or_assign({reference.organisation_id, reference.workspace_id}, reference);
  });
  return {};
}

StoreResult<std::vector<WorkspaceVersionRef>> MemoryPackageStore::list_always_on_spaces(
    const std::string& organisation_id) {
  return state_.locked([&](PackageState& s) { return refs_of(s.always_on_spaces, organisation_id); });
}

// ---- Imports, agents and open-with choices ----

StoreResult<void> MemoryPackageStore::put_import(const WorkspaceImportRecord& import,
                                                 std::span<const WorkspaceAgentRecord> agents,
                                                 std::span<const OutboxEvent> events) {
  state_.locked([&](PackageState& s, LockedStore& lock) {
    s.imports.insert_or_assign({import.organisation_id, import.workspace_id}, import);
    store_agents(s, agents);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::vector<WorkspaceImportRecord>> MemoryPackageStore::list_imports(const std::string& organisation_id) {
  return state_.locked([&](PackageState& s) {
    std::vector<WorkspaceImportRecord> out;
    for_each_with_prefix(s.imports, std::tie(organisation_id), [&](const auto& entry) { out.push_back(entry.second); });
    return out;
  });
}

StoreResult<std::optional<WorkspaceVersionRef>> MemoryPackageStore::get_default_import(
    const std::string& organisation_id) {
  return state_.locked([&](PackageState& s) { return copy_of(s.default_imports, organisation_id); });
}

StoreResult<void> MemoryPackageStore::set_default_import(const std::string& organisation_id,
                                                         const std::optional<WorkspaceVersionRef>& reference,
                                                         std::span<const OutboxEvent> events) {
  state_.locked([&](PackageState& s, LockedStore& lock) {
    if (reference) {
      if (auto import = s.imports.find({reference->organisation_id, reference->workspace_id});
          import != s.imports.end())
        import->second.default_chosen = true;
      s.default_imports.insert_or_assign(organisation_id, *reference);
    } else {
      s.default_imports.erase(organisation_id);
    }
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::vector<OpenWithRecord>> MemoryPackageStore::list_open_with(const std::string& organisation_id,
                                                                            const std::string& workspace_id,
                                                                            const std::string& owner) {
  return state_.locked([&](PackageState& s) {
    std::vector<OpenWithRecord> out;
    for_each_with_prefix(s.open_with, std::tie(organisation_id, workspace_id, owner),
                         [&](const auto& entry) { out.push_back(entry.second); });
    return out;
  });
}

StoreResult<void> MemoryPackageStore::put_open_with(const OpenWithRecord& choice, std::span<const OutboxEvent> events) {
  state_.locked([&](PackageState& s, LockedStore& lock) {
    s.open_with.insert_or_assign({choice.organisation_id, choice.workspace_id, choice.owner, choice.extension}, choice);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryPackageStore::delete_open_with(const std::string& organisation_id,
                                                       const std::string& workspace_id, const std::string& owner,
                                                       const std::string& extension,
                                                       std::span<const OutboxEvent> events) {
  state_.locked([&](PackageState& s, LockedStore& lock) {
    s.open_with.erase({organisation_id, workspace_id, owner, extension});
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::vector<WorkspaceAgentRecord>> MemoryPackageStore::list_space_agents(const std::string& organisation_id,
                                                                                     const std::string& workspace_id) {
  auto both = list_space_agents_and_withheld(organisation_id, workspace_id);
  if (!both) return fail(both.error());
  return std::move(both->agents);
}

StoreResult<SpaceAgents> MemoryPackageStore::list_space_agents_and_withheld(const std::string& organisation_id,
                                                                            const std::string& workspace_id) {
  return state_.locked([&](PackageState& s) {
    SpaceAgents out;  // this store withholds no agent
    for_each_with_prefix(s.agents, std::tie(organisation_id, workspace_id),
                         [&](const auto& entry) { out.agents.push_back(entry.second); });
    return out;
  });
}

StoreResult<void> MemoryPackageStore::put_space_agents(std::span<const WorkspaceAgentRecord> agents,
                                                       std::span<const OutboxEvent> events) {
  state_.locked([&](PackageState& s, LockedStore& lock) {
    store_agents(s, agents);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryPackageStore::purge_space_packages(const std::string& organisation_id,
                                                           const std::string& workspace_id) {
  state_.locked([&](PackageState& s) {
    erase_with_prefix(s.agents, std::tie(organisation_id, workspace_id));
    erase_with_prefix(s.open_with, std::tie(organisation_id, workspace_id));
    s.imports.erase({organisation_id, workspace_id});
  });
  return {};
}

}  // namespace ruk::store::memory
