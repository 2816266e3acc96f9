// Row writers of the content and conversation-state tables: each writes one record with the key
// columns derived from it (name keys, integer kinds, `_ns` instants, UTC day texts) in the same
// statement as its JSON body. Call with the store's lock held, inside a write transaction.
#pragma once

#include <string>

#include "ruk/core/store/records/feedback_record.hpp"
#include "ruk/core/store/records/file_tree_records.hpp"
#include "ruk/core/store/records/file_version_record.hpp"
#include "ruk/core/store/records/fork_record.hpp"
#include "ruk/core/store/records/queued_message_record.hpp"
#include "ruk/core/store/records/trash_records.hpp"
#include "ruk/core/store/records/workspace_member_record.hpp"
#include "ruk/core/store/records/workspace_record.hpp"
#include "ruk/core/store/sqlite/connection.hpp"

namespace ruk::store::sqlite {

// 0 for a folder, 1 for a file, as the `kind` columns of listings and name claims hold it.
[[nodiscard]] constexpr std::int64_t kind_column(EntryKind kind) { return kind == EntryKind::kFolder ? 0 : 1; }

[[nodiscard]] StoreResult<void> write_workspace_row(Connection& conn, const WorkspaceRecord& record);
// Claims (or moves) the name key of the space's name within its organisation.
[[nodiscard]] StoreResult<void> write_workspace_name_row(Connection& conn, const WorkspaceRecord& record);
[[nodiscard]] StoreResult<void> write_member_row(Connection& conn, const WorkspaceMemberRecord& record);
[[nodiscard]] StoreResult<void> write_folder_row(Connection& conn, const FolderRecord& record);
[[nodiscard]] StoreResult<void> write_file_row(Connection& conn, const FileRecord& record);
[[nodiscard]] StoreResult<void> write_listing_row(Connection& conn, const EntryRow& row);
[[nodiscard]] StoreResult<void> write_file_version_row(Connection& conn, const FileVersionRecord& record);
[[nodiscard]] StoreResult<void> write_trash_row(Connection& conn, const TrashRecord& record);
[[nodiscard]] StoreResult<void> write_pending_scan_row(Connection& conn, const PendingScan& record);
[[nodiscard]] StoreResult<void> write_pending_object_row(Connection& conn, const PendingObject& record);
// A queued message is (again) waiting: started_run_id is written NULL.
[[nodiscard]] StoreResult<void> write_queued_message_row(Connection& conn, const QueuedMessageRecord& record);
[[nodiscard]] StoreResult<void> write_queue_pause_row(Connection& conn, const std::string& organisation_id,
                                                      const std::string& conversation_id, QueuePauseReason reason);
[[nodiscard]] StoreResult<void> write_fork_row(Connection& conn, const std::string& organisation_id,
                                               const std::string& conversation_id, const ForkRecord& record);
[[nodiscard]] StoreResult<void> write_feedback_row(Connection& conn, const std::string& organisation_id,
                                                   const std::string& conversation_id, const FeedbackRecord& record);

}  // namespace ruk::store::sqlite
