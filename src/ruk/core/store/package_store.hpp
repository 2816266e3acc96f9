// Package versions with their files, the public and always-on spaces, imports, the default import,
// space agents and open-with choices: the store interface. Implementations are shared by every
// handler thread: each operation is safe to call from any thread and completes before it returns.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/package_records.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

class PackageStore {
 public:
  virtual ~PackageStore() = default;

  // ---- Versions and the lists of current versions ----
  // True when stored; false when the version exists (it is never replaced).
  [[nodiscard]] virtual StoreResult<bool> put_package(const PackageRecord& record,
                                                      std::span<const PackageFile> files) = 0;
  // The record without its files.
  [[nodiscard]] virtual StoreResult<std::optional<PackageRecord>> get_package(const std::string& organisation_id,
                                                                              const std::string& workspace_id,
                                                                              const std::string& version_id) = 0;
  // By path.
  [[nodiscard]] virtual StoreResult<std::vector<PackageFile>> list_package_files(const std::string& organisation_id,
                                                                                 const std::string& workspace_id,
                                                                                 const std::string& version_id) = 0;
  // The file whose path is exactly `path` (nothing is normalised).
  [[nodiscard]] virtual StoreResult<std::optional<PackageFile>> get_package_file(const std::string& organisation_id,
                                                                                 const std::string& workspace_id,
                                                                                 const std::string& version_id,
                                                                                 const std::string& path) = 0;
  [[nodiscard]] virtual StoreResult<void> put_public_space(const WorkspaceVersionRef& reference) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_public_space(const std::string& organisation_id,
                                                              const std::string& workspace_id) = 0;
  // By space id.
  [[nodiscard]] virtual StoreResult<std::vector<WorkspaceVersionRef>> list_public_spaces(
      const std::string& organisation_id) = 0;
  [[nodiscard]] virtual StoreResult<void> put_always_on_space(const WorkspaceVersionRef& reference) = 0;
  [[nodiscard]] virtual StoreResult<std::vector<WorkspaceVersionRef>> list_always_on_spaces(
      const std::string& organisation_id) = 0;

  // ---- Imports, agents and open-with choices ----
  // The import and the agents it carries; the space's other agents stay.
  [[nodiscard]] virtual StoreResult<void> put_import(const WorkspaceImportRecord& import,
                                                     std::span<const WorkspaceAgentRecord> agents,
                                                     std::span<const OutboxEvent> events) = 0;
  // By space id.
  [[nodiscard]] virtual StoreResult<std::vector<WorkspaceImportRecord>> list_imports(
      const std::string& organisation_id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<WorkspaceVersionRef>> get_default_import(
      const std::string& organisation_id) = 0;
  // With a reference, marks its import chosen and makes it the default; without one, clears it.
  [[nodiscard]] virtual StoreResult<void> set_default_import(const std::string& organisation_id,
                                                             const std::optional<WorkspaceVersionRef>& reference,
                                                             std::span<const OutboxEvent> events) = 0;
  // The owner's choices in the space ("workspace" for the space's defaults), by extension.
  [[nodiscard]] virtual StoreResult<std::vector<OpenWithRecord>> list_open_with(const std::string& organisation_id,
                                                                                const std::string& workspace_id,
                                                                                const std::string& owner) = 0;
  [[nodiscard]] virtual StoreResult<void> put_open_with(const OpenWithRecord& choice,
                                                        std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_open_with(const std::string& organisation_id,
                                                           const std::string& workspace_id, const std::string& owner,
                                                           const std::string& extension,
                                                           std::span<const OutboxEvent> events) = 0;
  // By agent id.
  [[nodiscard]] virtual StoreResult<std::vector<WorkspaceAgentRecord>> list_space_agents(
      const std::string& organisation_id, const std::string& workspace_id) = 0;
  [[nodiscard]] virtual StoreResult<SpaceAgents> list_space_agents_and_withheld(const std::string& organisation_id,
                                                                                const std::string& workspace_id) = 0;
  [[nodiscard]] virtual StoreResult<void> put_space_agents(std::span<const WorkspaceAgentRecord> agents,
                                                           std::span<const OutboxEvent> events) = 0;
  // The space's import, agents and open-with choices; the organisation's default stays.
  [[nodiscard]] virtual StoreResult<void> purge_space_packages(const std::string& organisation_id,
                                                               const std::string& workspace_id) = 0;
};

}  // namespace ruk::store
