// The SQLite store's spaces: their name reservations, deletion and restore, and members. Safe from
// any thread: each operation runs under the database's one lock, every write in one transaction.
#pragma once

#include <memory>
#include <utility>

#include "ruk/core/store/workspace_store.hpp"

namespace ruk::store::sqlite {

class SqliteDatabase;

class SqliteWorkspaceStore final : public WorkspaceStore {
 public:
  explicit SqliteWorkspaceStore(std::shared_ptr<SqliteDatabase> db) : db_(std::move(db)) {}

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
  std::shared_ptr<SqliteDatabase> db_;
};

}  // namespace ruk::store::sqlite
