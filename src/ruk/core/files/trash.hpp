// The trash of a space: the trash row of an entry trashed now or already, finding a trashed entry
// by id, walking a space's whole trash, and queueing the purge job. Safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ruk/core/files/file_service.hpp"
#include "ruk/core/files/views.hpp"
#include "ruk/core/store/records/trash_records.hpp"

namespace ruk::files {

using TrashItem = std::variant<store::FileRecord, store::FolderRecord>;

// One item of the trash as callers see it: its trash row and the path to the folder it was in.
struct TrashItemView {
  store::TrashRecord record;
  std::vector<PathSegment> original_path;
};

// The trash row of an entry trashed at `now`: it may be purged `retention` days later (each day
// 86,400 seconds, whatever the calendar says).
[[nodiscard]] store::TrashRecord new_trash_record(std::chrono::days retention, const std::string& organisation_id,
                                                  const std::string& space_id, const std::string& entry_id,
                                                  store::EntryKind kind, const std::string& name,
                                                  const std::string& original_parent_id, const std::string& trashed_by,
                                                  Instant now);
// The trash row that belongs to a trashed record (its trash time, else `now`).
[[nodiscard]] store::TrashRecord trash_record_of(const TrashItem& item, std::chrono::days retention, Instant now);

// The trashed file, else the trashed folder, with the id; 404 "not_found" for "trash item".
[[nodiscard]] FileResult<TrashItem> find_trash_item(const FileService& service, const std::string& organisation_id,
                                                    const std::string& space_id, const std::string& entry_id);

// The ids of every trash row of the space, newest first.
[[nodiscard]] FileResult<std::vector<std::string>> list_space_trash_ids(const FileService& service,
                                                                        const std::string& organisation_id,
                                                                        const std::string& space_id);

struct QueuedPurge {
  std::string job_id;
  std::string kind;  // "file.purge"
};
// Queues one "file.purge" job for the entry, or for the whole trash without one; 503
// "jobs_unavailable" when the installation has no job queue.
[[nodiscard]] FileResult<QueuedPurge> request_purge(const FileService& service, const std::string& organisation_id,
                                                    const std::string& space_id,
                                                    const std::optional<std::string>& entry_id);

}  // namespace ruk::files
