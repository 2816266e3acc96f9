// Deleting trashed files and folders for good: every version's blob, the records of a file or of
// a whole folder tree with their listing rows, name claims and search text, one event per file
// and per folder; and the "file.purge" job's work over one entry or a space's whole trash. Each
// file and folder goes in its own store change, children before their folder, so a purge that
// fails half way is resumed by the next. Runs on the job worker; safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ruk/core/files/file_service.hpp"
#include "ruk/core/jobs/builtin_handlers.hpp"
#include "ruk/core/store/records/file_change.hpp"

namespace ruk::files {

enum class PurgeReason : std::uint8_t { kRetention, kManual, kWorkspaceDeleted };
// "retention", "manual", "workspace_deleted".
[[nodiscard]] std::string_view purge_reason_text(PurgeReason reason);

struct PurgeCounts {
  std::uint64_t files = 0;
  std::uint64_t folders = 0;
  std::uint64_t bytes = 0;
  friend bool operator==(const PurgeCounts&, const PurgeCounts&) = default;
};

// Purges the trashed file or folder with the id; an entry no longer in the trash (purged or
// restored meanwhile) purges nothing and is no error.
[[nodiscard]] FileResult<PurgeCounts> purge_trash_item(const FileService& service, const std::string& organisation_id,
                                                       const std::string& space_id, const std::string& entry_id,
                                                       PurgeReason reason);

// `leading` takes the entry out of where it is listed from (its trash row, or its listing row
// inside a purged folder) in the same store change as its deletion.
[[nodiscard]] FileResult<void> purge_file(const FileService& service, const store::FileRecord& file,
                                          const store::FileChange& leading, PurgeReason reason, PurgeCounts& counts);
[[nodiscard]] FileResult<void> purge_folder(const FileService& service, const store::FolderRecord& folder,
                                            const store::FileChange& leading, PurgeReason reason, PurgeCounts& counts);

// The trash purging the "file.purge" job runs, over this service.
[[nodiscard]] std::shared_ptr<jobs::TrashPurging> trash_purging(std::shared_ptr<const FileService> service);

}  // namespace ruk::files
