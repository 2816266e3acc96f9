// Connections between spaces and the reach index of access checks: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/workspace_graph_records.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

class WorkspaceGraphStore {
 public:
  virtual ~WorkspaceGraphStore() = default;

  // By from, then to.
  [[nodiscard]] virtual StoreResult<std::vector<WorkspaceConnectionRecord>> list_space_connections(
      const std::string& organisation_id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<WorkspaceConnectionRecord>> get_space_connection(
      const std::string& organisation_id, const std::string& from_workspace_id,
      const std::string& to_workspace_id) = 0;
  // True when the connection exists already (nothing changes).
  [[nodiscard]] virtual StoreResult<bool> put_space_connection(const WorkspaceConnectionRecord& record,
                                                               std::span<const OutboxEvent> events) = 0;
  // True when refused: no connection, or its stored revision is not `expected_revision`.
  [[nodiscard]] virtual StoreResult<bool> update_space_connection(const WorkspaceConnectionRecord& record,
                                                                  std::uint64_t expected_revision,
                                                                  std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<bool> delete_space_connection(const WorkspaceConnectionRecord& record,
                                                                  std::uint64_t expected_revision,
                                                                  std::span<const OutboxEvent> events) = 0;
  // The reach entries of (organisation, subject, via space), by reached space.
  [[nodiscard]] virtual StoreResult<std::vector<SpaceReachEntry>> list_connected_spaces(
      const std::string& organisation_id, const std::string& subject_id, const std::string& via_workspace_id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<SpaceReachEntry>> find_space_connection(
      const std::string& organisation_id, const std::string& subject_id, const std::string& via_workspace_id,
      const std::string& workspace_id) = 0;
};

}  // namespace ruk::store
