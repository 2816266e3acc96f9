// The views of a space's file tree and the conversions between stored records, listing rows and
// views: listing rows of folders and files, the Entry of a listing, the File and Folder views with
// their paths and capabilities, keyset positions, drive entry ids and cursors. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ruk/core/files/drive_types.hpp"
#include "ruk/core/files/file_error.hpp"
#include "ruk/core/files/space_access.hpp"
#include "ruk/core/store/records/file_tree_records.hpp"
#include "ruk/core/store/records/file_version_record.hpp"
#include "ruk/core/store/records/listing_key.hpp"

namespace ruk::files {

// Seven booleans in this order.
struct EntryCapabilities {
  bool write = false;
  bool rename = false;
  bool move = false;
  bool trash = false;
  bool versions = false;
  bool restore_version = false;
  bool download = false;
  friend bool operator==(const EntryCapabilities&, const EntryCapabilities&) = default;
};

// A folder or file in a listing.
struct Entry {
  store::EntryKind kind = store::EntryKind::kFile;
  std::string id;
  std::string name;
  std::string parent_id;
  Instant updated_at;
  std::optional<std::string> updated_by;
  std::optional<std::uint64_t> size_bytes;
  std::optional<std::string> content_type;
  std::optional<store::ScanStatus> scan_status;
  std::optional<bool> available;
  std::optional<std::int32_t> current_version;
  std::optional<EntryConnector> connector;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// One file, as the file reads and writes answer it.
struct File {
  std::string id;
  std::string workspace_id;
  std::string parent_id;
  std::string name;
  std::vector<PathSegment> path;
  std::string source = "ruk";  // "ruk" or "connector"
  std::optional<EntryConnector> connector;
  EntryCapabilities capabilities;
  std::uint64_t size_bytes = 0;
  std::string content_type;
  std::int32_t current_version = 0;
  std::string current_version_id;
  std::optional<std::int32_t> served_version;
  std::optional<std::string> served_version_id;
  store::ScanStatus scan_status = store::ScanStatus::kScanning;
  std::optional<store::ImageDimensions> dimensions;
  std::uint64_t revision = 0;
  store::FileStatus status = store::FileStatus::kActive;
  std::string created_by;
  Instant created_at;
  std::string updated_by;
  Instant updated_at;
  friend bool operator==(const File&, const File&) = default;
};

struct Folder {
  std::string id;
  std::string workspace_id;
  std::string parent_id;
  std::string name;
  std::vector<PathSegment> path;
  std::string source = "ruk";
  std::optional<EntryConnector> connector;
  EntryCapabilities capabilities;
  std::uint64_t revision = 0;
  std::string created_by;
  Instant created_at;
  Instant updated_at;
  friend bool operator==(const Folder&, const Folder&) = default;
};

// The state of the mount a drive listing shows.
struct ConnectorFolderState {
  std::string mount_id;
  MountAccess access = MountAccess::kConnected;
  std::optional<std::string> web_url;
  friend bool operator==(const ConnectorFolderState&, const ConnectorFolderState&) = default;
};

// One page of a folder listing.
struct EntryList {
  std::vector<Entry> items;
  std::optional<std::string> next_cursor;
  std::optional<Folder> parent;  // absent at the root
  std::vector<PathSegment> path;
  std::optional<ConnectorFolderState> connector;
};

// The keyset position of a listing row: (kind, name key, id).
using EntryPosition = store::ListingKey;

// Reads the JSON text of a position: {"kind": 0, "name_key": "...", "id": "..."} or
// [0, "...", "..."]; anything else is none.
[[nodiscard]] std::optional<EntryPosition> parse_entry_position(std::string_view text);
// The compact JSON object with the keys kind, name_key and id in this order.
[[nodiscard]] std::string write_entry_position(const EntryPosition& position);

[[nodiscard]] store::EntryRow listing_row_for_folder(const store::FolderRecord& folder);
// `available`: whether the file has a version that readers may open.
[[nodiscard]] store::EntryRow listing_row_for_file(const store::FileRecord& file, bool available);
[[nodiscard]] EntryPosition listing_row_position(const store::EntryRow& row);

[[nodiscard]] Entry entry_from_listing_row(const store::EntryRow& row);
[[nodiscard]] std::vector<Entry> entries_from_listing_rows(std::span<const store::EntryRow> rows);

// Cuts rows read with the limit plus one to the limit and answers the JSON text of the position
// of the last kept row when rows were cut.
[[nodiscard]] std::optional<std::string> finish_keyset_page(std::vector<store::EntryRow>& rows, std::uint64_t limit);

// The root segment ("root" with the space's name), then each folder of the chain, top down.
[[nodiscard]] std::vector<PathSegment> folder_breadcrumbs(std::string_view root_name,
                                                          std::span<const store::FolderRecord> chain);

// All false when a folder of the chain is not the space's own; otherwise write, rename, move,
// trash and restore_version follow the write kind, versions and download the read kind.
[[nodiscard]] EntryCapabilities folder_capabilities(const ContentRights& rights,
                                                    std::span<const store::FolderRecord> chain);

// The chain ends with the folder itself.
[[nodiscard]] Folder space_folder_view(const store::FolderRecord& folder, std::string_view root_name,
                                       std::span<const store::FolderRecord> chain, const ContentRights& rights);
// The connector data of a mount alone.
[[nodiscard]] EntryConnector mount_connector(const Mount& mount);
[[nodiscard]] Folder mount_folder_view(const store::FolderRecord& folder, const Mount& mount,
                                       const MountContext& context, std::span<const store::FolderRecord> chain);
[[nodiscard]] EntryConnector item_connector(const Mount& mount, const DriveItem& item);
[[nodiscard]] Folder drive_folder_view(const DriveItem& item, const MountContext& context,
                                       const DriveCapabilities& supported);
[[nodiscard]] Entry entry_from_drive_item(const DriveItem& item, const std::string& listed_folder_id,
                                          const Mount& mount, std::optional<store::ScanStatus> cached_scan);

// "ext." followed by the mount id, "." and the URL-safe base64 (no padding) of the item's id.
[[nodiscard]] std::string drive_entry_id(std::string_view mount_id, std::string_view provider_item_id);
// None for an absent or empty cursor; 422 "validation_failed" "invalid cursor" for one that is
// not URL-safe base64 of UTF-8 text.
[[nodiscard]] FileResult<std::optional<std::string>> decode_drive_cursor(const std::optional<std::string>& cursor);
[[nodiscard]] std::string encode_drive_cursor(std::string_view token);
[[nodiscard]] ConnectorFolderState connector_folder_state(const MountContext& context);

struct CurrentEntry {
  std::variant<File, Folder> view;
};

// The File view of a file of the space: the chain runs from the top of the space down to the
// file's folder; the root name is the space's name.
[[nodiscard]] File file_entry_view(const store::FileRecord& file, std::string_view root_name,
                                   std::span<const store::FolderRecord> chain, const ContentRights& rights);

// 412 "version_conflict" carrying the current version id.
[[nodiscard]] FileError version_conflict_error(std::string_view current_version_id);

// The content entity tag of a file's revision: "r" and the number, in double quotes.
[[nodiscard]] std::string revision_etag(std::uint64_t revision);

}  // namespace ruk::files
