// The memory store's space graph: connections between spaces with revision-guarded writes, and
// the read side of the reach index. Safe from any thread (the store's mutex).
#pragma once

#include <memory>

#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/workspace_graph_store.hpp"

namespace ruk::store::memory {

struct WorkspaceGraphState;

class MemoryWorkspaceGraphStore final : public WorkspaceGraphStore {
 public:
  explicit MemoryWorkspaceGraphStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<std::vector<WorkspaceConnectionRecord>> list_space_connections(
      const std::string& organisation_id) override;
  StoreResult<std::optional<WorkspaceConnectionRecord>> get_space_connection(
      const std::string& organisation_id, const std::string& from_workspace_id,
      const std::string& to_workspace_id) override;
  StoreResult<bool> put_space_connection(const WorkspaceConnectionRecord& record,
                                         std::span<const OutboxEvent> events) override;
  StoreResult<bool> update_space_connection(const WorkspaceConnectionRecord& record, std::uint64_t expected_revision,
                                            std::span<const OutboxEvent> events) override;
  StoreResult<bool> delete_space_connection(const WorkspaceConnectionRecord& record, std::uint64_t expected_revision,
                                            std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<SpaceReachEntry>> list_connected_spaces(const std::string& organisation_id,
                                                                  const std::string& subject_id,
                                                                  const std::string& via_workspace_id) override;
  StoreResult<std::optional<SpaceReachEntry>> find_space_connection(const std::string& organisation_id,
                                                                    const std::string& subject_id,
                                                                    const std::string& via_workspace_id,
                                                                    const std::string& workspace_id) override;

 private:
  Area<WorkspaceGraphState> state_;
};

}  // namespace ruk::store::memory
