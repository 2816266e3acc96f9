#include "ruk/core/store/memory/memory_sandbox_environment_store.hpp"

#include <algorithm>

#include "ruk/core/store/memory/key_range.hpp"
#include "ruk/core/store/memory/state/sandbox_environment_state.hpp"

namespace ruk::store::memory {

namespace {

EnvironmentKey key_of(const SandboxEnvironmentRecord& e) { return {e.organisation_id, e.id}; }

// Another environment of the organisation, with a different id, has the name.
bool name_taken(const SandboxEnvironmentState& s, const SandboxEnvironmentRecord& e) {
  bool taken = false;
  for_each_with_prefix(s.environments, std::tie(e.organisation_id), [&](const auto& entry) {
    taken = entry.second.name == e.name && entry.second.id != e.id;
    return !taken;
  });
  return taken;
}

void store_build(SandboxEnvironmentState& s, const SandboxBuildRecord& build) {
  const EnvironmentKey key{build.organisation_id, build.environment_id};
  if (build.status > SandboxBuildStatus::kRunning)
    if (auto busy = s.busy_builds.find(key); busy != s.busy_builds.end() && busy->second == build.id)
      s.busy_builds.erase(busy);
  s.builds[key].insert_or_assign(build.id, build);
}

}  // namespace

MemorySandboxEnvironmentStore::MemorySandboxEnvironmentStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<SandboxEnvironmentState>()) {}

StoreResult<std::vector<SandboxEnvironmentRecord>> MemorySandboxEnvironmentStore::list_environments(
    const std::string& organisation_id) {
  return state_.locked([&](SandboxEnvironmentState& s) {
    std::vector<SandboxEnvironmentRecord> out;
    for_each_with_prefix(s.environments, std::tie(organisation_id),
                         [&](const auto& entry) { out.push_back(entry.second); });
    return out;
  });
}

StoreResult<std::optional<SandboxEnvironmentRecord>> MemorySandboxEnvironmentStore::get_environment(
    const std::string& organisation_id, const std::string& id) {
  return state_.locked(
      [&](SandboxEnvironmentState& s) { return copy_of(s.environments, EnvironmentKey{organisation_id, id}); });
}

StoreResult<std::optional<SandboxEnvironmentRecord>> MemorySandboxEnvironmentStore::get_environment_by_name(
    const std::string& organisation_id, const std::string& name) {
  return state_.locked([&](SandboxEnvironmentState& s) {
    std::optional<SandboxEnvironmentRecord> found;
    for_each_with_prefix(s.environments, std::tie(organisation_id), [&](const auto& entry) {
      if (entry.second.name == name) found = entry.second;
      return !found;
    });
    return found;
  });
}

StoreResult<SandboxEnvironmentWrite> MemorySandboxEnvironmentStore::create_environment(
    const SandboxEnvironmentRecord& environment, const SandboxBuildRecord& first_build,
    std::span<const OutboxEvent> events) {
  return state_.locked([&](SandboxEnvironmentState& s, LockedStore& lock) {
    if (name_taken(s, environment)) return SandboxEnvironmentWrite::kNameTaken;
    const EnvironmentKey key = key_of(environment);
    if (s.environments.contains(key) || s.busy_builds.contains(key)) return SandboxEnvironmentWrite::kConflict;
    s.environments.emplace(key, environment);
    s.busy_builds.insert_or_assign(key, first_build.id);
    store_build(s, first_build);
    lock.append_outbox(events);
    return SandboxEnvironmentWrite::kWritten;
  });
}

StoreResult<SandboxEnvironmentWrite> MemorySandboxEnvironmentStore::update_environment(
    const SandboxEnvironmentRecord& environment, Instant expected_updated_at, std::span<const OutboxEvent> events) {
  return state_.locked([&](SandboxEnvironmentState& s, LockedStore& lock) {
    auto stored = s.environments.find(key_of(environment));
    if (stored == s.environments.end() || stored->second.updated_at != expected_updated_at)
      return SandboxEnvironmentWrite::kConflict;
    if (name_taken(s, environment)) return SandboxEnvironmentWrite::kNameTaken;
    stored->second = environment;
    lock.append_outbox(events);
    return SandboxEnvironmentWrite::kWritten;
  });
}

StoreResult<SandboxEnvironmentWrite> MemorySandboxEnvironmentStore::delete_environment(
    const SandboxEnvironmentRecord& environment, const ImageRemovalRecord& removal,
    std::span<const OutboxEvent> events) {
  return state_.locked([&](SandboxEnvironmentState& s, LockedStore& lock) {
    auto stored = s.environments.find(key_of(environment));
    if (stored == s.environments.end() || stored->second.updated_at != environment.updated_at)
      return SandboxEnvironmentWrite::kConflict;
    s.environments.erase(stored);
    s.image_removals.push_back(removal);
    lock.append_outbox(events);
    return SandboxEnvironmentWrite::kWritten;
  });
}

StoreResult<std::uint64_t> MemorySandboxEnvironmentStore::environment_count() {
  return state_.locked([&](SandboxEnvironmentState& s) { return static_cast<std::uint64_t>(s.environments.size()); });
}

StoreResult<std::vector<ImageRemovalRecord>> MemorySandboxEnvironmentStore::list_image_removals(
    std::uint64_t limit) {
  auto removals = state_.locked([&](SandboxEnvironmentState& s) { return s.image_removals; });
  std::ranges::stable_sort(removals, [](const ImageRemovalRecord& a, const ImageRemovalRecord& b) {
    return std::tie(a.deleted_at, a.organisation_id, a.environment_id) <
           std::tie(b.deleted_at, b.organisation_id, b.environment_id);
  });
  if (removals.size() > limit) removals.resize(limit);
  return removals;
}

StoreResult<void> MemorySandboxEnvironmentStore::finish_image_removal(const ImageRemovalRecord& removal) {
  state_.locked([&](SandboxEnvironmentState& s) {
    const EnvironmentKey key{removal.organisation_id, removal.environment_id};
    s.versions.erase(key);
    s.builds.erase(key);
    s.busy_builds.erase(key);
    std::erase(s.image_removals, removal);
  });
  return {};
}

StoreResult<bool> MemorySandboxEnvironmentStore::start_build(const SandboxBuildRecord& build,
                                                             std::span<const OutboxEvent> events) {
  return state_.locked([&](SandboxEnvironmentState& s, LockedStore& lock) {
    const EnvironmentKey key{build.organisation_id, build.environment_id};
    if (auto busy = s.busy_builds.find(key); busy != s.busy_builds.end() && busy->second != build.id) return true;
    s.busy_builds.insert_or_assign(key, build.id);
    store_build(s, build);
    lock.append_outbox(events);
    return false;
  });
}

StoreResult<std::optional<SandboxBuildRecord>> MemorySandboxEnvironmentStore::get_build(
    const std::string& organisation_id, const std::string& id) {
  return state_.locked([&](SandboxEnvironmentState& s) {
    std::optional<SandboxBuildRecord> found;
    for_each_with_prefix(s.builds, std::tie(organisation_id), [&](const auto& entry) {
      found = copy_of(entry.second, id);
      return !found;
    });
    return found;
  });
}

StoreResult<std::vector<SandboxBuildRecord>> MemorySandboxEnvironmentStore::list_environment_builds(
    const std::string& organisation_id, const std::string& environment_id) {
  return state_.locked([&](SandboxEnvironmentState& s) {
    std::vector<SandboxBuildRecord> out;
    if (auto builds = s.builds.find({organisation_id, environment_id}); builds != s.builds.end())
      for (auto it = builds->second.rbegin(); it != builds->second.rend(); ++it) out.push_back(it->second);
    return out;
  });
}

StoreResult<void> MemorySandboxEnvironmentStore::put_build(const SandboxBuildRecord& build,
                                                           std::span<const OutboxEvent> events) {
  state_.locked([&](SandboxEnvironmentState& s, LockedStore& lock) {
    store_build(s, build);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemorySandboxEnvironmentStore::put_build_and_version(const EnvironmentVersionRecord& version,
                                                                       const SandboxBuildRecord& build,
                                                                       std::span<const OutboxEvent> events) {
  state_.locked([&](SandboxEnvironmentState& s, LockedStore& lock) {
    s.versions[{version.organisation_id, version.environment_id}].insert_or_assign(version.version, version);
    store_build(s, build);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::vector<EnvironmentVersionRecord>> MemorySandboxEnvironmentStore::list_environment_versions(
    const std::string& organisation_id, const std::string& environment_id) {
  return state_.locked([&](SandboxEnvironmentState& s) {
    std::vector<EnvironmentVersionRecord> out;
    if (auto versions = s.versions.find({organisation_id, environment_id}); versions != s.versions.end())
      for (const auto& [number, version] : versions->second) out.push_back(version);
    return out;
  });
}

StoreResult<void> MemorySandboxEnvironmentStore::delete_environment_version(const std::string& organisation_id,
                                                                            const std::string& environment_id,
                                                                            std::uint32_t version) {
  state_.locked([&](SandboxEnvironmentState& s) {
    if (auto versions = s.versions.find({organisation_id, environment_id}); versions != s.versions.end())
      versions->second.erase(version);
  });
  return {};
}

}  // namespace ruk::store::memory
