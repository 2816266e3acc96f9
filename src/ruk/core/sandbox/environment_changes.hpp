// Creating organisation sandbox environments: the field checks in their fixed order, the record
// with its first build and event in one store write, then the build job. The caller's standing
// (owner or admin, not the Local organisation, a recent step-up) is checked before this is
// called. Synchronous; safe from any thread; holds no lock of its own.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/sandbox/environments.hpp"

namespace ruk::blob {
class BlobStore;
}
namespace ruk::jobs {
struct JobQueue;
}
namespace ruk::store {
class FileStore;
}
namespace ruk::vault {
class AesGcmKey;
}

namespace ruk::sandbox {

inline constexpr std::string_view kBuildJobKind = "sandbox.environment_build";

struct PullCredentialGiven {
  std::string username;
  std::string password;
};

struct NewImageSource {
  std::string image;
  std::optional<PullCredentialGiven> credential;
};

struct NewDockerfileSource {
  std::string workspace_id;
  std::string folder_id;
  std::optional<std::string> dockerfile;
  std::map<std::string, std::string> build_args;
};

struct NewEnvironment {
  std::string name;
  std::string description;
  std::variant<NewImageSource, NewDockerfileSource> source;
  std::optional<std::vector<RunRule>> runs;
  std::optional<std::vector<std::string>> workspace_ids;
  std::vector<std::string> build_hosts;
};

// What an update asks for; an absent member leaves its property as it is. For the three-state
// members the inner none clears the property.
struct EnvironmentUpdate {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::optional<std::vector<RunRule>>> runs;
  std::optional<std::vector<std::string>> build_hosts;
  std::optional<std::optional<std::vector<std::string>>> workspace_ids;
  std::optional<std::optional<std::uint32_t>> pinned_version;
  std::optional<std::optional<PullCredentialGiven>> credential;
};

struct EnvironmentServices {
  EnvironmentSettings settings;
  store::SandboxEnvironmentStore& environments;
  store::WorkspaceStore& workspaces;
  store::FileStore& files;
  // The installation's key, under which each credential's own key is sealed.
  std::shared_ptr<const vault::AesGcmKey> sealing_key;
  const jobs::JobQueue* jobs = nullptr;  // none: builds can't be queued
  const Clock& clock;
  std::chrono::seconds build_time_extra{120};  // added to a build job's time limit
  // How often the write that fails a build whose job could not be queued is tried.
  int enqueue_failure_writes = 3;
  // Where environment images are kept; empty: repositories are "{organisation}/{environment}".
  std::string image_registry;
};

// The distinct active spaces of the organisation in first-seen order; none stays none.
[[nodiscard]] SandboxResult<std::optional<std::vector<std::string>>> check_environment_workspaces(
    store::WorkspaceStore& workspaces, const std::string& organisation_id,
    const std::optional<std::vector<std::string>>& workspace_ids);

// The sealed form of a checked credential; its seals name the organisation and environment.
[[nodiscard]] SandboxResult<store::SealedPullCredential> seal_pull_credential(const vault::AesGcmKey& installation_key,
                                                                            const std::string& organisation_id,
                                                                            const std::string& environment_id,
                                                                            const PullCredentialGiven& credential);

// A queued build of the environment, its job under its own id.
[[nodiscard]] store::SandboxBuildRecord new_build_record(const store::SandboxEnvironmentRecord& environment,
                                                         std::uint32_t version, const std::string& caller_id,
                                                         Instant now);

// Stores the environment with its first build and queues that build. A build that could not be
// queued is written as failed ("enqueue_failed") and the answer is an internal fault, while the
// environment stays stored.
[[nodiscard]] SandboxResult<EnvironmentView> create_environment(const EnvironmentServices& services,
                                                                const std::string& caller_id,
                                                                const std::string& organisation_id,
                                                                NewEnvironment input);

// "{registry}/{organisation}/{environment}", the registry without trailing "/".
[[nodiscard]] std::string environment_repository(std::string_view registry, std::string_view organisation_id,
                                                 std::string_view environment_id);

// Applies the update to the stored environment of that exact name under its version token.
[[nodiscard]] SandboxResult<EnvironmentView> update_environment(const EnvironmentServices& services,
                                                                const std::string& caller_id,
                                                                const std::string& organisation_id,
                                                                std::string_view name, EnvironmentUpdate update);

// Removes the stored environment of that exact name and queues the removal of its images.
[[nodiscard]] SandboxResult<void> delete_environment(const EnvironmentServices& services, const std::string& caller_id,
                                                     const std::string& organisation_id, std::string_view name);

// One more than the highest version of any of the builds (failed ones too); 1 for none.
[[nodiscard]] SandboxResult<std::uint32_t> next_build_version(const std::vector<store::SandboxBuildRecord>& builds);

// Starts a new build of the stored environment of that exact name and queues its job. 409
// "build_busy" while another build is queued or running.
[[nodiscard]] SandboxResult<store::SandboxBuildRecord> start_build(const EnvironmentServices& services,
                                                                   const std::string& caller_id,
                                                                   const std::string& organisation_id,
                                                                   std::string_view name);

struct BuildList {
  std::vector<store::SandboxBuildRecord> builds;           // newest first
  std::vector<store::EnvironmentVersionRecord> versions;  // oldest first
};
[[nodiscard]] SandboxResult<BuildList> list_builds(const EnvironmentServices& services,
                                                   const std::string& organisation_id, std::string_view name);

// The organisation's build of that id, whatever its environment; 404 "not_found" "build not found".
[[nodiscard]] SandboxResult<store::SandboxBuildRecord> read_build(store::SandboxEnvironmentStore& environments,
                                                                  const std::string& organisation_id,
                                                                  const std::string& build_id);

// The build's whole log as stored; 404 "not_found" "build log not found" when it has none yet or
// the blob can't be read.
[[nodiscard]] SandboxResult<std::string> read_build_log(store::SandboxEnvironmentStore& environments,
                                                        blob::BlobStore& blobs, const std::string& organisation_id,
                                                        const std::string& build_id);

}  // namespace ruk::sandbox
