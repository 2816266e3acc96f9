// One low-level change of a space's file tree, as the file domain batches them for the store, and
// the record of an entry written through a space connection. Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/entry_kind.hpp"
#include "ruk/core/store/records/file_tree_records.hpp"
#include "ruk/core/store/records/file_version_record.hpp"
#include "ruk/core/store/records/trash_records.hpp"

namespace ruk::store {

// An entry written into a space by a caller who came from another space through a connection.
struct ConnectionWrite {
  std::string organisation_id;
  std::string workspace_id;         // written into
  std::string origin_workspace_id;  // the space the caller came from
  std::string entry_id;
  Instant written_at;
  EntryKind kind = EntryKind::kFile;
  friend bool operator==(const ConnectionWrite&, const ConnectionWrite&) = default;
};

namespace file_change {

struct PutFolder { FolderRecord folder; };
// The stored served version and its id are kept; the record's own are ignored. With an expected
// revision the record is written only over a stored record of that revision: otherwise the whole
// change fails with the conflict "file changed" and writes nothing (a read-modify-write that lost
// a race to another writer).
struct PutFile {
  FileRecord file;
  std::optional<std::int64_t> expected_revision = std::nullopt;
};
// Raises the file's served version; a lower or equal version changes nothing.
struct ServeVersion {
  std::string organisation_id;
  std::string workspace_id;
  std::string file_id;
  std::string version_id;
  std::int32_t version = 0;
};
struct PutVersion { FileVersionRecord version; };
struct PutEntry { EntryRow row; };
struct DeleteEntry { EntryRow row; };  // only the listing key fields count
struct PutTrash { TrashRecord entry; };
struct DeleteTrash {
  std::string organisation_id;
  std::string workspace_id;
  std::string entry_id;
};
struct PutPendingScan { PendingScan scan; };
struct DeletePendingScan { std::string version_id; };
struct DeleteFolder {
  std::string organisation_id;
  std::string workspace_id;
  std::string folder_id;
};
// Also removes the file's versions and version claims.
struct DeleteFile {
  std::string organisation_id;
  std::string workspace_id;
  std::string file_id;
};
struct DeleteVersion {
  std::string organisation_id;
  std::string file_id;
  std::int32_t version = 0;
};
struct PutConnectionWrite { ConnectionWrite write; };

}  // namespace file_change

using FileChange =
    std::variant<file_change::PutFolder, file_change::PutFile, file_change::ServeVersion, file_change::PutVersion,
                 file_change::PutEntry, file_change::DeleteEntry, file_change::PutTrash, file_change::DeleteTrash,
                 file_change::PutPendingScan, file_change::DeletePendingScan, file_change::DeleteFolder,
                 file_change::DeleteFile, file_change::DeleteVersion, file_change::PutConnectionWrite>;

}  // namespace ruk::store
