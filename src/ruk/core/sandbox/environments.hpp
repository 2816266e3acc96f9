// Sandbox environments as callers see them: the installation's built-in environments and the
// organisation's own, with the status, current version, run rules and last build worked out from
// their builds and versions; who may see which; listing and reading one by name. Synchronous
// store reads; safe from any thread; holds no lock of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/core/sandbox/run_environments.hpp"
#include "ruk/core/sandbox/sandbox_error.hpp"
#include "ruk/core/store/records/sandbox_environment_records.hpp"

namespace ruk::store {
class SandboxEnvironmentStore;
class WorkspaceStore;
}  // namespace ruk::store

namespace ruk::sandbox {

// What the installation says about environments.
struct EnvironmentSettings {
  std::vector<RunEnvironment> builtins;  // in configured order
  bool builtins_ready = false;           // every built-in counts as ready without an image of its own
  bool organisation_environments = false;
  bool dockerfile_builds = false;
  bool local_organisation = false;
};

// The stores the operations read.
struct EnvironmentStores {
  store::SandboxEnvironmentStore& environments;
  store::WorkspaceStore& workspaces;
};

// Who asks: an owner or admin of the organisation sees every environment; others those their
// spaces may use.
struct EnvironmentCaller {
  std::string user_id;
  bool organisation_admin = false;
};

enum class EnvironmentKind : std::uint8_t { kBuiltin, kOrganisation };
enum class EnvironmentStatus : std::uint8_t { kReady, kImporting, kBuilding, kFailed, kOff };
[[nodiscard]] std::string_view kind_text(EnvironmentKind kind);
[[nodiscard]] std::string_view status_text(EnvironmentStatus status);

struct EnvironmentView {
  std::string name;
  EnvironmentKind kind = EnvironmentKind::kBuiltin;
  std::string description;
  EnvironmentStatus status = EnvironmentStatus::kOff;
  std::optional<store::EnvironmentSourceRecord> source;  // none for built-ins
  std::vector<RunRule> runs;
  std::optional<std::vector<std::string>> workspace_ids;
  std::vector<std::string> build_hosts;
  std::optional<store::EnvironmentVersionRecord> current_version;
  std::optional<std::uint32_t> pinned_version;
  std::optional<store::SandboxBuildRecord> last_build;
  std::optional<Instant> created_at;
  std::optional<Instant> updated_at;
};

[[nodiscard]] const RunEnvironment* find_builtin_environment(const std::vector<RunEnvironment>& builtins,
                                                             std::string_view name);
[[nodiscard]] bool is_builtin_environment_name(const std::vector<RunEnvironment>& builtins, std::string_view name);
[[nodiscard]] bool builtin_environment_ready(const EnvironmentSettings& settings, std::string_view name);
[[nodiscard]] EnvironmentView builtin_environment_view(const RunEnvironment& builtin, bool ready);

// The pinned version when it exists, else the highest-numbered (the later of equals).
[[nodiscard]] std::optional<store::EnvironmentVersionRecord> select_current_version(
    std::optional<std::uint32_t> pinned, const std::vector<store::EnvironmentVersionRecord>& versions);
[[nodiscard]] std::vector<RunRule> effective_run_rules(const store::SandboxEnvironmentRecord& record,
                                                       const std::optional<store::EnvironmentVersionRecord>& current);
// `builds` newest first.
[[nodiscard]] EnvironmentStatus environment_status(const store::SandboxEnvironmentRecord& record,
                                                   const std::vector<store::SandboxBuildRecord>& builds,
                                                   bool has_current_version);

// Whether the record may be used from the space (an empty list admits none).
[[nodiscard]] bool environment_allows_space(const store::SandboxEnvironmentRecord& record, std::string_view space_id);
// No filter: visible; otherwise open to every space or to one of the filter's spaces.
[[nodiscard]] bool environment_visible_to(const store::SandboxEnvironmentRecord& record,
                                          const std::optional<std::set<std::string>>& spaces);

[[nodiscard]] SandboxResult<EnvironmentView> environment_view(store::SandboxEnvironmentStore& environments,
                                                              const store::SandboxEnvironmentRecord& record);

// The organisation environments the caller may see, by name; none when organisation
// environments are off or in the Local organisation (nothing is read then).
[[nodiscard]] SandboxResult<std::vector<store::SandboxEnvironmentRecord>> list_organisation_environments(
    const EnvironmentSettings& settings, const EnvironmentStores& stores, const EnvironmentCaller& caller,
    const std::string& organisation_id);

[[nodiscard]] std::optional<store::SandboxEnvironmentRecord> find_environment_named(
    std::vector<store::SandboxEnvironmentRecord> records, std::string_view name);

// The built-ins in configured order, then the organisation's own by name.
[[nodiscard]] SandboxResult<std::vector<EnvironmentView>> list_environments(const EnvironmentSettings& settings,
                                                                            const EnvironmentStores& stores,
                                                                            const EnvironmentCaller& caller,
                                                                            const std::string& organisation_id);

// A built-in of exactly that name, else a visible organisation environment; else 404
// "environment_not_found" (also for one the caller may not see).
[[nodiscard]] SandboxResult<EnvironmentView> read_environment(const EnvironmentSettings& settings,
                                                              const EnvironmentStores& stores,
                                                              const EnvironmentCaller& caller,
                                                              const std::string& organisation_id,
                                                              std::string_view name);

// What a sandbox starts from, once its environment name is resolved for a space.
struct ResolvedEnvironment {
  std::string name;
  EnvironmentKind kind = EnvironmentKind::kBuiltin;
  std::vector<RunRule> runs;
  std::optional<std::string> id;                                 // organisation environments only
  std::optional<store::EnvironmentVersionRecord> current_version;  // organisation environments only
};

// A ready built-in of that name; else a stored environment open to the space with a ready
// version. 409 "environment_not_ready", 404 "environment_not_found", 403 "environment_not_allowed".
[[nodiscard]] SandboxResult<ResolvedEnvironment> resolve_sandbox_environment(
    const EnvironmentSettings& settings, store::SandboxEnvironmentStore& environments,
    const std::string& organisation_id, std::string_view space_id, std::string_view name);

}  // namespace ruk::sandbox
