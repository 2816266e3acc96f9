// The data of connected drives as the file operations see it: mounts, their access state, drive
// items and the connector data that entries of a drive carry. Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/files/space_access.hpp"
#include "ruk/core/store/records/file_tree_records.hpp"

namespace ruk::files {

struct PathSegment {
  std::string id;
  std::string name;
  friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

// The connector data of an entry or folder on a mounted drive.
struct EntryConnector {
  std::string provider;  // "microsoft", "google" or "fake"
  std::string mount_id;
  std::optional<std::string> web_url;
  bool native_document = false;
  std::optional<std::string> native_type;
  std::vector<std::string> export_formats;  // MIME types, the default first
  friend bool operator==(const EntryConnector&, const EntryConnector&) = default;
};

enum class MountAccess : std::uint8_t { kConnected, kProviderDisabled, kNoServiceAccess };
// "connected", "provider_disabled", "no_service_access".
[[nodiscard]] std::string_view mount_access_word(MountAccess access);

struct Mount {
  std::string organisation_id;
  std::string id;
  std::string workspace_id;
  std::string folder_id;  // the mount folder of the space
  std::string provider;
  std::optional<std::string> web_url;
  MountAccess access = MountAccess::kConnected;
  friend bool operator==(const Mount&, const Mount&) = default;
};

// A mount with the caller's access to it: the space folders from the top down to the mount folder
// (the mount folder last), the space's name and the caller's membership.
struct MountContext {
  Mount mount;
  std::vector<store::FolderRecord> chain;
  std::string space_name;
  ContentRights rights;
};

enum class DriveItemKind : std::uint8_t { kFolder, kFile, kNativeDocument, kUnopenable };

struct DriveItem {
  std::string provider_id;
  std::string entry_id;        // the "ext." address of the item
  std::string parent_address;  // the "ext." address of its parent
  std::string name;
  DriveItemKind kind = DriveItemKind::kFile;
  std::optional<std::uint64_t> size;
  std::optional<std::string> mime_type;
  Instant modified_at;
  std::optional<std::string> web_url;
  std::string version_marker;
  std::optional<std::string> native_type;
  std::vector<std::string> export_formats;  // MIME types, the default first
  std::vector<PathSegment> path;            // from the space root down to the item
  [[nodiscard]] bool is_folder() const { return kind == DriveItemKind::kFolder; }
};

// What a drive's provider supports for one item.
struct DriveCapabilities {
  bool write = false;
  bool rename = false;
  bool move = false;
  bool trash = false;
  bool versions = false;
  bool restore_version = false;
  bool download = false;
};

// A drive entry kept in the connector cache of a space, as far as scan statuses are concerned.
struct CachedDriveEntry {
  std::string mount_id;
  std::string item_id;  // the provider's id of the item
  std::string version_marker;
  std::optional<store::ScanStatus> scan_status;
  std::optional<std::string> note;  // entries with a note carry no usable scan status
};

}  // namespace ruk::files
