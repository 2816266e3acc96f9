// What a folder holds: one page of its folders and files, folders first, with the listed folder
// and its path. A folder of a connected drive is listed by its drive; a caller who reaches the
// space only through shared items sees those; otherwise the space's listing rows, by name in
// keyset pages or in any other order over the whole folder. Reads only; safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/core/files/caller.hpp"
#include "ruk/core/files/file_service.hpp"
#include "ruk/core/files/views.hpp"

namespace ruk::files {

enum class EntrySort : std::uint8_t { kName, kUpdatedAt, kSize };
enum class SortOrder : std::uint8_t { kAsc, kDesc };

struct EntryListQuery {
  std::optional<std::string> parent_id;  // none: "root"
  std::optional<EntrySort> sort;         // none: name
  std::optional<SortOrder> order;        // none: ascending
  std::optional<std::string> cursor;     // an empty cursor counts as none
  std::optional<std::uint32_t> limit;    // none: 100; 1 to 200
};

[[nodiscard]] FileResult<EntryList> list_entries(const FileService& service, const Caller& caller,
                                                 const std::string& organisation_id, const std::string& space_id,
                                                 const EntryListQuery& query);

// The listing of a folder on a connected drive, or none when the folder is not on a drive.
[[nodiscard]] FileResult<std::optional<EntryList>> list_drive_folder(const FileService& service, const Caller& caller,
                                                                     const std::string& organisation_id,
                                                                     const std::string& space_id,
                                                                     const std::string& folder_id,
                                                                     const std::optional<std::string>& cursor);

// Scan statuses of a mount's cached entries, by item id, a line feed and the version marker.
[[nodiscard]] std::map<std::string, store::ScanStatus> cached_scan_statuses(
    std::span<const CachedDriveEntry> entries, std::string_view mount_id);

}  // namespace ruk::files
