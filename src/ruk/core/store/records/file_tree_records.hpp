// The file tree of a space: folders, files and the listing rows of a folder. Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/records/entry_kind.hpp"
#include "ruk/core/store/records/enum_words.hpp"
#include "ruk/core/store/records/scan_status.hpp"

namespace ruk::store {

enum class FileStatus { kActive, kTrashed };
RUK_STORE_ENUM_WORDS(FileStatus, std::string_view("active"), std::string_view("trashed"));

struct FolderRecord {
  std::string organisation_id;
  std::string workspace_id;
  std::string id;
  std::string parent_id;  // "root" at the top of the space
  std::string name;
  std::string source;     // "ruk" or "connector"
  std::optional<std::string> connection_id;
  FileStatus status = FileStatus::kActive;
  std::optional<Instant> trashed_at;
  std::optional<std::string> trashed_by;
  std::int64_t revision = 1;
  std::string created_by;
  Instant created_at;
  Instant updated_at;
  friend bool operator==(const FolderRecord&, const FolderRecord&) = default;
};
RUK_DESCRIBE_RECORD(FolderRecord, organisation_id, workspace_id, id, parent_id, name, source, connection_id, status,
                    trashed_at, trashed_by, revision, created_by, created_at, updated_at);

struct FileRecord {
  std::string organisation_id;
  std::string workspace_id;
  std::string id;
  std::string parent_id;
  std::string name;
  FileStatus status = FileStatus::kActive;
  std::int32_t current_version = 0;
  std::string current_version_id;
  std::optional<std::int32_t> served_version;
  std::optional<std::string> served_version_id;
  std::int64_t size_bytes = 0;
  std::string content_type;
  ScanStatus scan_status = ScanStatus::kScanning;
  std::int64_t revision = 1;
  std::optional<Instant> trashed_at;
  std::optional<std::string> trashed_by;
  std::string created_by;
  Instant created_at;
  Instant updated_at;
  std::string updated_by;
  friend bool operator==(const FileRecord&, const FileRecord&) = default;
};
RUK_DESCRIBE_RECORD(FileRecord, organisation_id, workspace_id, id, parent_id, name, status, current_version,
                    current_version_id, served_version, served_version_id, size_bytes, content_type, scan_status,
                    revision, trashed_at, trashed_by, created_by, created_at, updated_at, updated_by);

// What a folder listing shows of an entry; the file-only fields are absent for a folder.
struct EntryRow {
  std::string organisation_id;
  std::string workspace_id;
  std::string parent_id;
  EntryKind kind = EntryKind::kFolder;
  std::string name_key;
  std::string id;
  std::string name;
  std::optional<std::int64_t> size_bytes;
  std::optional<std::string> content_type;
  std::optional<ScanStatus> scan_status;
  std::optional<bool> has_served_version;
  std::optional<std::int32_t> current_version;
  Instant updated_at;
  std::optional<std::string> updated_by;
  friend bool operator==(const EntryRow&, const EntryRow&) = default;
};
RUK_DESCRIBE_RECORD(EntryRow, organisation_id, workspace_id, parent_id, kind, name_key, id, name, size_bytes,
                    content_type, scan_status, has_served_version, current_version, updated_at, updated_by);

// The claim of an entry's name within its folder (kind 0 folder, 1 file).
struct NameClaim {
  std::string organisation_id;
  std::string workspace_id;
  std::string parent_id;
  std::string name_key;
  std::string entry_id;
  EntryKind kind = EntryKind::kFolder;
  friend bool operator==(const NameClaim&, const NameClaim&) = default;
};

}  // namespace ruk::store
