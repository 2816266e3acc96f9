// The memory store's packages: versions kept once with their files, the public and always-on
// lists, imports and the default import, space agents and open-with choices. Safe from any thread
// (the store's mutex).
#pragma once

#include <memory>

#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/package_store.hpp"

namespace ruk::store::memory {

struct PackageState;

class MemoryPackageStore final : public PackageStore {
 public:
  explicit MemoryPackageStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<bool> put_package(const PackageRecord& record, std::span<const PackageFile> files) override;
  StoreResult<std::optional<PackageRecord>> get_package(const std::string& organisation_id,
                                                        const std::string& workspace_id,
                                                        const std::string& version_id) override;
  StoreResult<std::vector<PackageFile>> list_package_files(const std::string& organisation_id,
                                                           const std::string& workspace_id,
                                                           const std::string& version_id) override;
  StoreResult<std::optional<PackageFile>> get_package_file(const std::string& organisation_id,
                                                           const std::string& workspace_id,
                                                           const std::string& version_id,
                                                           const std::string& path) override;
  StoreResult<void> put_public_space(const WorkspaceVersionRef& reference) override;
  StoreResult<void> delete_public_space(const std::string& organisation_id, const std::string& workspace_id) override;
  StoreResult<std::vector<WorkspaceVersionRef>> list_public_spaces(const std::string& organisation_id) override;
  StoreResult<void> put_always_on_space(const WorkspaceVersionRef& reference) override;
  StoreResult<std::vector<WorkspaceVersionRef>> list_always_on_spaces(const std::string& organisation_id) override;
  StoreResult<void> put_import(const WorkspaceImportRecord& import, std::span<const WorkspaceAgentRecord> agents,
                               std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<WorkspaceImportRecord>> list_imports(const std::string& organisation_id) override;
  StoreResult<std::optional<WorkspaceVersionRef>> get_default_import(const std::string& organisation_id) override;
  StoreResult<void> set_default_import(const std::string& organisation_id,
                                       const std::optional<WorkspaceVersionRef>& reference,
                                       std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<OpenWithRecord>> list_open_with(const std::string& organisation_id,
                                                          const std::string& workspace_id,
                                                          const std::string& owner) override;
  StoreResult<void> put_open_with(const OpenWithRecord& choice, std::span<const OutboxEvent> events) override;
  StoreResult<void> delete_open_with(const std::string& organisation_id, const std::string& workspace_id,
                                     const std::string& owner, const std::string& extension,
                                     std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<WorkspaceAgentRecord>> list_space_agents(const std::string& organisation_id,
                                                                   const std::string& workspace_id) override;
  StoreResult<SpaceAgents> list_space_agents_and_withheld(const std::string& organisation_id,
                                                          const std::string& workspace_id) override;
  StoreResult<void> put_space_agents(std::span<const WorkspaceAgentRecord> agents,
                                     std::span<const OutboxEvent> events) override;
  StoreResult<void> purge_space_packages(const std::string& organisation_id, const std::string& workspace_id) override;

 private:
  Area<PackageState> state_;
};

}  // namespace ruk::store::memory
