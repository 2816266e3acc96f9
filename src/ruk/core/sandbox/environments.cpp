#include "ruk/core/sandbox/environments.hpp"

#include <algorithm>

#include "ruk/core/store/sandbox_environment_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::sandbox {

std::string_view kind_text(EnvironmentKind kind) {
  return kind == EnvironmentKind::kBuiltin ? "builtin" : "organisation";
}

std::string_view status_text(EnvironmentStatus status) {
  switch (status) {
    case EnvironmentStatus::kReady: return "ready";
    case EnvironmentStatus::kImporting: return "importing";
    case EnvironmentStatus::kBuilding: return "building";
    case EnvironmentStatus::kFailed: return "failed";
    case EnvironmentStatus::kOff: return "off";
  }
  return "off";
}

const RunEnvironment* find_builtin_environment(const std::vector<RunEnvironment>& builtins, std::string_view name) {
  for (const auto& builtin : builtins)
    if (builtin.name == name) return &builtin;
  return nullptr;
}

bool is_builtin_environment_name(const std::vector<RunEnvironment>& builtins, std::string_view name) {
  return find_builtin_environment(builtins, name) != nullptr;
}

bool builtin_environment_ready(const EnvironmentSettings& settings, std::string_view name) {
  const RunEnvironment* builtin = find_builtin_environment(settings.builtins, name);
  return builtin != nullptr && (builtin->image.has_value() || settings.builtins_ready);
}

EnvironmentView builtin_environment_view(const RunEnvironment& builtin, bool ready) {
  EnvironmentView view;
  view.name = builtin.name;
  view.kind = EnvironmentKind::kBuiltin;
  view.description = builtin.description;
  view.status = ready ? EnvironmentStatus::kReady : EnvironmentStatus::kOff;
  view.runs = builtin.rules;
  return view;
}

std::optional<store::EnvironmentVersionRecord> select_current_version(
    std::optional<std::uint32_t> pinned, const std::vector<store::EnvironmentVersionRecord>& versions) {
  if (pinned) {
    for (const auto& v : versions)
      if (v.version == *pinned) return v;
  }
  const store::EnvironmentVersionRecord* latest = nullptr;
  for (const auto& v : versions)
    if (latest == nullptr || v.version >= latest->version) latest = &v;
  if (latest == nullptr) return std::nullopt;
  return *latest;
}

std::vector<RunRule> effective_run_rules(const store::SandboxEnvironmentRecord& record,
                                         const std::optional<store::EnvironmentVersionRecord>& current) {
  if (record.runs) return *record.runs;
  if (current && current->runs) return *current->runs;
  return {};
}

EnvironmentStatus environment_status(const store::SandboxEnvironmentRecord& record,
                                     const std::vector<store::SandboxBuildRecord>& builds, bool has_current_version) {
  if (!builds.empty() && (builds.front().status == store::SandboxBuildStatus::kQueued ||
                          builds.front().status == store::SandboxBuildStatus::kRunning)) {
    return std::holds_alternative<store::DockerfileSource>(record.source) ? EnvironmentStatus::kBuilding
                                                                          : EnvironmentStatus::kImporting;
  }
  return has_current_version ? EnvironmentStatus::kReady : EnvironmentStatus::kFailed;
}

bool environment_allows_space(const store::SandboxEnvironmentRecord& record, std::string_view space_id) {
  if (!record.workspace_ids) return true;
  return std::find(record.workspace_ids->begin(), record.workspace_ids->end(), space_id) !=
         record.workspace_ids->end();
}

bool environment_visible_to(const store::SandboxEnvironmentRecord& record,
                            const std::optional<std::set<std::string>>& spaces) {
  if (!spaces || !record.workspace_ids) return true;
  return std::any_of(record.workspace_ids->begin(), record.workspace_ids->end(),
                     [&](const std::string& id) { return spaces->contains(id); });
}

SandboxResult<EnvironmentView> environment_view(store::SandboxEnvironmentStore& environments,
                                                const store::SandboxEnvironmentRecord& record) {
  auto builds = RUK_TRY(from_store(environments.list_environment_builds(record.organisation_id, record.id)));
  auto versions = RUK_TRY(from_store(environments.list_environment_versions(record.organisation_id, record.id)));
  EnvironmentView view;
  view.name = record.name;
  view.kind = EnvironmentKind::kOrganisation;
  view.description = record.description;
  view.current_version = select_current_version(record.pinned_version, versions);
  view.status = environment_status(record, builds, view.current_version.has_value());
  view.source = record.source;
  view.runs = effective_run_rules(record, view.current_version);
  view.workspace_ids = record.workspace_ids;
  view.build_hosts = record.build_hosts;
  view.pinned_version = record.pinned_version;
  if (!builds.empty()) view.last_build = std::move(builds.front());
  view.created_at = record.created_at;
  view.updated_at = record.updated_at;
  return view;
}

SandboxResult<std::vector<store::SandboxEnvironmentRecord>> list_organisation_environments(
    const EnvironmentSettings& settings, const EnvironmentStores& stores, const EnvironmentCaller& caller,
    const std::string& organisation_id) {
  if (!settings.organisation_environments || settings.local_organisation)
    return std::vector<store::SandboxEnvironmentRecord>{};
  std::optional<std::set<std::string>> filter;
  if (!caller.organisation_admin) {
    auto memberships = RUK_TRY(from_store(stores.workspaces.list_user_memberships(organisation_id, caller.user_id)));
    filter.emplace();
    for (const auto& m : memberships) filter->insert(m.workspace_id);
  }
  auto records = RUK_TRY(from_store(stores.environments.list_environments(organisation_id)));
  std::erase_if(records, [&](const store::SandboxEnvironmentRecord& r) {
    return is_builtin_environment_name(settings.builtins, r.name) || !environment_visible_to(r, filter);
  });
  std::stable_sort(records.begin(), records.end(),
                   [](const auto& a, const auto& b) { return a.name < b.name; });
  return records;
}

std::optional<store::SandboxEnvironmentRecord> find_environment_named(
    std::vector<store::SandboxEnvironmentRecord> records, std::string_view name) {
  for (auto& r : records)
    if (r.name == name) return std::move(r);
  return std::nullopt;
}

SandboxResult<std::vector<EnvironmentView>> list_environments(const EnvironmentSettings& settings,
                                                              const EnvironmentStores& stores,
                                                              const EnvironmentCaller& caller,
                                                              const std::string& organisation_id) {
  std::vector<EnvironmentView> views;
  for (const auto& builtin : settings.builtins)
    views.push_back(builtin_environment_view(builtin, builtin_environment_ready(settings, builtin.name)));
  auto records = RUK_TRY(list_organisation_environments(settings, stores, caller, organisation_id));
  for (const auto& record : records) views.push_back(RUK_TRY(environment_view(stores.environments, record)));
  return views;
}

SandboxResult<EnvironmentView> read_environment(const EnvironmentSettings& settings, const EnvironmentStores& stores,
                                                const EnvironmentCaller& caller, const std::string& organisation_id,
                                                std::string_view name) {
  if (const RunEnvironment* builtin = find_builtin_environment(settings.builtins, name))
    return builtin_environment_view(*builtin, builtin_environment_ready(settings, name));
  auto records = RUK_TRY(list_organisation_environments(settings, stores, caller, organisation_id));
  auto record = find_environment_named(std::move(records), name);
  if (!record) return fail(environment_not_found_error(name));
  return environment_view(stores.environments, *record);
}

SandboxResult<ResolvedEnvironment> resolve_sandbox_environment(const EnvironmentSettings& settings,
                                                               store::SandboxEnvironmentStore& environments,
                                                               const std::string& organisation_id,
                                                               std::string_view space_id, std::string_view name) {
  if (const RunEnvironment* builtin = find_builtin_environment(settings.builtins, name)) {
    if (!builtin_environment_ready(settings, name))
      return fail(SandboxError::refused(409, "environment_not_ready",
                                        "the " + std::string(name) + " sandbox environment isn't ready to run code"));
    return ResolvedEnvironment{std::string(name), EnvironmentKind::kBuiltin, builtin->rules, std::nullopt, std::nullopt};
  }
  if (!settings.organisation_environments || settings.local_organisation)
    return fail(environment_not_found_error(name));
  auto record = RUK_TRY(from_store(environments.get_environment_by_name(organisation_id, std::string(name))));
  if (!record || record->name != name) return fail(environment_not_found_error(name));
  if (!environment_allows_space(*record, space_id)) return fail(environment_not_allowed_error(name));
  const auto versions = RUK_TRY(from_store(environments.list_environment_versions(organisation_id, record->id)));
  auto current = select_current_version(record->pinned_version, versions);
  if (!current) return fail(environment_without_version_error(name));
  auto runs = effective_run_rules(*record, current);
  return ResolvedEnvironment{record->name, EnvironmentKind::kOrganisation, std::move(runs), record->id,
                             std::move(current)};
}

}  // namespace ruk::sandbox
