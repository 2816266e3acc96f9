// Spaces, their names and members: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/page.hpp"
#include "ruk/core/store/records/audit_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/workspace_member_record.hpp"
#include "ruk/core/store/records/workspace_record.hpp"
#include "ruk/core/store/store_error.hpp"
#include "ruk/core/store/unsupported.hpp"

namespace ruk::store {

// A space marked deleted and waiting for its purge.
struct DeletedWorkspace {
  std::string organisation_id;
  std::string workspace_id;
  Instant purge_after;
  friend bool operator==(const DeletedWorkspace&, const DeletedWorkspace&) = default;
};

// Space names are unique within an organisation by their NFC form lower-cased. Leaving an
// organisation takes three steps (mark deleted, then restore or delete); a step cut short is
// finished by repeating the mark, or by list_deleted_workspaces for a restore or delete, so that
// each of the step's events is recorded once.
class WorkspaceStore {
 public:
  virtual ~WorkspaceStore() = default;

  // Conflict "space name" when another space of the organisation holds the name.
  [[nodiscard]] virtual StoreResult<void> create_workspace(const WorkspaceRecord& /*record*/,
                                                           std::span<const WorkspaceMemberRecord> /*members*/,
                                                           std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("create_workspace"));
  }
  // Spaces marked deleted included.
  [[nodiscard]] virtual StoreResult<std::optional<WorkspaceRecord>> get_workspace(const std::string& /*organisation_id*/,
                                                                                  const std::string& /*workspace_id*/) {
    return fail(unsupported_operation("get_workspace"));
  }
  // By space id, spaces marked deleted included.
  [[nodiscard]] virtual StoreResult<std::vector<WorkspaceRecord>> list_workspaces(
      const std::string& /*organisation_id*/) {
    return fail(unsupported_operation("list_workspaces"));
  }
  // With a previous name the name index moves (Conflict "space name" when taken); without one it is
  // left alone. A stored deletion is never cleared by an update.
  [[nodiscard]] virtual StoreResult<void> update_workspace(const WorkspaceRecord& /*record*/,
                                                           const std::optional<std::string>& /*previous_name*/,
                                                           std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("update_workspace"));
  }
  // Sets the organisation's default space when it has none; answers the default space id.
  [[nodiscard]] virtual StoreResult<std::string> ensure_default_workspace(const std::string& /*organisation_id*/,
                                                                          const std::string& /*workspace_id*/) {
    return fail(unsupported_operation("ensure_default_workspace"));
  }
  // The record carries the new deletion; false for an unknown space, a stale revision or a
  // different earlier mark.
  [[nodiscard]] virtual StoreResult<bool> mark_workspace_deleted(const WorkspaceRecord& /*record*/,
                                                                 std::int64_t /*expected_revision*/,
                                                                 std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("mark_workspace_deleted"));
  }
  // Settles steps cut short, then lists the spaces waiting for their purge by key.
  [[nodiscard]] virtual StoreResult<std::vector<DeletedWorkspace>> list_deleted_workspaces() {
    return fail(unsupported_operation("list_deleted_workspaces"));
  }
  // Only when the stored deletion's purge_after is the expected one (both absent counts).
  [[nodiscard]] virtual StoreResult<bool> restore_workspace(const WorkspaceRecord& /*record*/,
                                                            const std::optional<Instant>& /*expected_purge_after*/,
                                                            std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("restore_workspace"));
  }
  // Only for the space as marked (same name and purge_after); members stay.
  [[nodiscard]] virtual StoreResult<bool> delete_workspace(const WorkspaceRecord& /*record*/,
                                                           std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("delete_workspace"));
  }
  [[nodiscard]] virtual StoreResult<std::optional<WorkspaceMemberRecord>> get_member(
      const std::string& /*organisation_id*/, const std::string& /*workspace_id*/, const std::string& /*user_id*/) {
    return fail(unsupported_operation("get_member"));
  }
  // The members of a space in user_id order; the position key is a user id.
  [[nodiscard]] virtual StoreResult<Page<WorkspaceMemberRecord>> list_members(const std::string& organisation_id,
                                                                              const std::string& workspace_id,
                                                                              const PageRequest& page) = 0;
  [[nodiscard]] virtual StoreResult<std::uint32_t> count_members(const std::string& /*organisation_id*/,
                                                                 const std::string& /*workspace_id*/) {
    return fail(unsupported_operation("count_members"));
  }
  // Members of type user only.
  [[nodiscard]] virtual StoreResult<std::uint32_t> count_user_members(const std::string& /*organisation_id*/,
                                                                      const std::string& /*workspace_id*/) {
    return fail(unsupported_operation("count_user_members"));
  }
  // By space id.
  [[nodiscard]] virtual StoreResult<std::vector<WorkspaceMemberRecord>> list_user_memberships(
      const std::string& /*organisation_id*/, const std::string& /*user_id*/) {
    return fail(unsupported_operation("list_user_memberships"));
  }
  // Stores the members and the audit entries with the events.
  [[nodiscard]] virtual StoreResult<void> put_member(std::span<const WorkspaceMemberRecord> /*members*/,
                                                     std::span<const OutboxEvent> /*events*/,
                                                     std::span<const AuditRecord> /*audit*/) {
    return fail(unsupported_operation("put_member"));
  }
  // Stores new members with the events and audit entries only when none of them is a member yet;
  // otherwise Conflict "space member" and nothing is written. Concurrent additions of one person
  // thus never overwrite the role the first one gave.
  [[nodiscard]] virtual StoreResult<void> add_members(std::span<const WorkspaceMemberRecord> /*members*/,
                                                      std::span<const OutboxEvent> /*events*/,
                                                      std::span<const AuditRecord> /*audit*/) {
    return fail(unsupported_operation("add_members"));
  }
  // Records the events whether or not the member was stored.
  [[nodiscard]] virtual StoreResult<void> remove_member(const std::string& /*organisation_id*/,
                                                        const std::string& /*workspace_id*/, const std::string& /*user_id*/,
                                                        std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("remove_member"));
  }
};

}  // namespace ruk::store
