// Sandbox environments, their builds and versions, and the image removals of deleted ones: the
// store interface. Implementations are shared by every handler thread: each operation is safe to
// call from any thread and completes before it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/sandbox_environment_records.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

// The answer of the guarded environment writes.
enum class SandboxEnvironmentWrite {
  kWritten,
  kNameTaken,  // another environment of the organisation has the name
  kConflict,   // the environment is not stored as expected
};

class SandboxEnvironmentStore {
 public:
  virtual ~SandboxEnvironmentStore() = default;

  // By id.
  [[nodiscard]] virtual StoreResult<std::vector<SandboxEnvironmentRecord>> list_environments(
      const std::string& organisation_id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<SandboxEnvironmentRecord>> get_environment(
      const std::string& organisation_id, const std::string& id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<SandboxEnvironmentRecord>> get_environment_by_name(
      const std::string& organisation_id, const std::string& name) = 0;
  // Stores the environment with its first build, which it is then busy with.
  [[nodiscard]] virtual StoreResult<SandboxEnvironmentWrite> create_environment(
      const SandboxEnvironmentRecord& environment, const SandboxBuildRecord& first_build,
      std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<SandboxEnvironmentWrite> update_environment(
      const SandboxEnvironmentRecord& environment, Instant expected_updated_at,
      std::span<const OutboxEvent> events) = 0;
  // Removes the environment as read and queues its image removal; builds and versions stay until
  // the removal is finished.
  [[nodiscard]] virtual StoreResult<SandboxEnvironmentWrite> delete_environment(
      const SandboxEnvironmentRecord& environment, const ImageRemovalRecord& removal,
      std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<std::uint64_t> environment_count() = 0;
  // Oldest first (deleted_at, then organisation, then environment), at most `limit`.
  [[nodiscard]] virtual StoreResult<std::vector<ImageRemovalRecord>> list_image_removals(std::uint64_t limit) = 0;
  // Drops the environment's builds, versions and busy marker, and the removal itself.
  [[nodiscard]] virtual StoreResult<void> finish_image_removal(const ImageRemovalRecord& removal) = 0;
  // True when busy with another build (nothing changes).
  [[nodiscard]] virtual StoreResult<bool> start_build(const SandboxBuildRecord& build,
                                                      std::span<const OutboxEvent> events) = 0;
  // Builds are found by organisation and id, whatever their environment.
  [[nodiscard]] virtual StoreResult<std::optional<SandboxBuildRecord>> get_build(const std::string& organisation_id,
                                                                                 const std::string& id) = 0;
  // Newest first.
  [[nodiscard]] virtual StoreResult<std::vector<SandboxBuildRecord>> list_environment_builds(
      const std::string& organisation_id, const std::string& environment_id) = 0;
  // A finished build ends the environment's busy marker when the marker names it.
  [[nodiscard]] virtual StoreResult<void> put_build(const SandboxBuildRecord& build,
                                                    std::span<const OutboxEvent> events) = 0;
  // A successful build and the version it becomes, together.
  [[nodiscard]] virtual StoreResult<void> put_build_and_version(const EnvironmentVersionRecord& version,
                                                                const SandboxBuildRecord& build,
                                                                std::span<const OutboxEvent> events) = 0;
  // Oldest first.
  [[nodiscard]] virtual StoreResult<std::vector<EnvironmentVersionRecord>> list_environment_versions(
      const std::string& organisation_id, const std::string& environment_id) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_environment_version(const std::string& organisation_id,
                                                                     const std::string& environment_id,
                                                                     std::uint32_t version) = 0;
};

}  // namespace ruk::store
