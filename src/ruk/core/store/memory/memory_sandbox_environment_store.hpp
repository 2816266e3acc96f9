// The memory store's sandbox environments: names unique per organisation, builds with a busy
// marker per environment, versions and the image removal queue. Safe from any thread (the
// store's mutex).
#pragma once

#include <memory>

#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/sandbox_environment_store.hpp"

namespace ruk::store::memory {

struct SandboxEnvironmentState;

class MemorySandboxEnvironmentStore final : public SandboxEnvironmentStore {
 public:
  explicit MemorySandboxEnvironmentStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<std::vector<SandboxEnvironmentRecord>> list_environments(const std::string& organisation_id) override;
  StoreResult<std::optional<SandboxEnvironmentRecord>> get_environment(const std::string& organisation_id,
                                                                       const std::string& id) override;
  StoreResult<std::optional<SandboxEnvironmentRecord>> get_environment_by_name(const std::string& organisation_id,
                                                                               const std::string& name) override;
  StoreResult<SandboxEnvironmentWrite> create_environment(const SandboxEnvironmentRecord& environment,
                                                          const SandboxBuildRecord& first_build,
                                                          std::span<const OutboxEvent> events) override;
  StoreResult<SandboxEnvironmentWrite> update_environment(const SandboxEnvironmentRecord& environment,
                                                          Instant expected_updated_at,
                                                          std::span<const OutboxEvent> events) override;
  StoreResult<SandboxEnvironmentWrite> delete_environment(const SandboxEnvironmentRecord& environment,
                                                          const ImageRemovalRecord& removal,
                                                          std::span<const OutboxEvent> events) override;
  StoreResult<std::uint64_t> environment_count() override;
  StoreResult<std::vector<ImageRemovalRecord>> list_image_removals(std::uint64_t limit) override;
  StoreResult<void> finish_image_removal(const ImageRemovalRecord& removal) override;
  StoreResult<bool> start_build(const SandboxBuildRecord& build, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<SandboxBuildRecord>> get_build(const std::string& organisation_id,
                                                           const std::string& id) override;
  StoreResult<std::vector<SandboxBuildRecord>> list_environment_builds(const std::string& organisation_id,
                                                                       const std::string& environment_id) override;
  StoreResult<void> put_build(const SandboxBuildRecord& build, std::span<const OutboxEvent> events) override;
  StoreResult<void> put_build_and_version(const EnvironmentVersionRecord& version, const SandboxBuildRecord& build,
                                          std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<EnvironmentVersionRecord>> list_environment_versions(
      const std::string& organisation_id, const std::string& environment_id) override;
  StoreResult<void> delete_environment_version(const std::string& organisation_id,
                                               const std::string& environment_id, std::uint32_t version) override;

 private:
  Area<SandboxEnvironmentState> state_;
};

}  // namespace ruk::store::memory
