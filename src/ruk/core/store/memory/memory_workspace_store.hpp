// The memory store's spaces (unique name keys per organisation, the default space, the three
// removal steps and their recovery) and members. Safe from any thread (the store's mutex).
#pragma once

#include <memory>

#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::store::memory {

struct LedgerState;
struct OrganisationState;
struct WorkspaceState;

class MemoryWorkspaceStore final : public WorkspaceStore {
 public:
  explicit MemoryWorkspaceStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<void> create_workspace(const WorkspaceRecord& record, std::span<const WorkspaceMemberRecord> members,
                                     std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<WorkspaceRecord>> get_workspace(const std::string& organisation_id,
                                                            const std::string& workspace_id) override;
  StoreResult<std::vector<WorkspaceRecord>> list_workspaces(const std::string& organisation_id) override;
  StoreResult<void> update_workspace(const WorkspaceRecord& record, const std::optional<std::string>& previous_name,
                                     std::span<const OutboxEvent> events) override;
  StoreResult<std::string> ensure_default_workspace(const std::string& organisation_id,
                                                    const std::string& workspace_id) override;
  StoreResult<bool> mark_workspace_deleted(const WorkspaceRecord& record, std::int64_t expected_revision,
                                           std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<DeletedWorkspace>> list_deleted_workspaces() override;
  StoreResult<bool> restore_workspace(const WorkspaceRecord& record, const std::optional<Instant>& expected_purge_after,
                                      std::span<const OutboxEvent> events) override;
  StoreResult<bool> delete_workspace(const WorkspaceRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<WorkspaceMemberRecord>> get_member(const std::string& organisation_id,
                                                               const std::string& workspace_id,
                                                               const std::string& user_id) override;
  StoreResult<Page<WorkspaceMemberRecord>> list_members(const std::string& organisation_id,
                                                        const std::string& workspace_id,
                                                        const PageRequest& page) override;
  StoreResult<std::uint32_t> count_members(const std::string& organisation_id,
                                           const std::string& workspace_id) override;
  StoreResult<std::uint32_t> count_user_members(const std::string& organisation_id,
                                                const std::string& workspace_id) override;
  StoreResult<std::vector<WorkspaceMemberRecord>> list_user_memberships(const std::string& organisation_id,
                                                                        const std::string& user_id) override;
  StoreResult<void> put_member(std::span<const WorkspaceMemberRecord> members, std::span<const OutboxEvent> events,
                               std::span<const AuditRecord> audit) override;
  StoreResult<void> add_members(std::span<const WorkspaceMemberRecord> members, std::span<const OutboxEvent> events,
                               std::span<const AuditRecord> audit) override;
  StoreResult<void> remove_member(const std::string& organisation_id, const std::string& workspace_id,
                                  const std::string& user_id, std::span<const OutboxEvent> events) override;

 private:
  Area<WorkspaceState> state_;
  Area<OrganisationState> orgs_;  // the default space is the organisation's
  Area<LedgerState> ledger_;    // member changes store their audit entries
};

// Removes every space membership of the user in the organisation (deleting a user does this).
void remove_user_memberships(WorkspaceState& spaces, const std::string& organisation_id, const std::string& user_id);

}  // namespace ruk::store::memory
