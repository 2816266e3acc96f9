// The file tree of the memory store's state: folders, files, versions, listings, name and version
// claims, search texts, trash, pending scans and objects, and the space-graph area's connection
// writes that file changes record. Guarded by the store's mutex.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "ruk/core/store/records/entry_kind.hpp"
#include "ruk/core/store/records/file_change.hpp"
#include "ruk/core/store/records/file_tree_records.hpp"
#include "ruk/core/store/records/file_version_record.hpp"
#include "ruk/core/store/records/trash_records.hpp"

namespace ruk::store::memory {

using TreeKey = std::tuple<std::string, std::string, std::string>;                   // (organisation, space, id)
using VersionKey = std::tuple<std::string, std::string, std::int32_t>;               // (organisation, file, version)
using ListingRowKey = std::tuple<std::string, std::string, std::string, EntryKind, std::string, std::string>;
using NameClaimKey = std::tuple<std::string, std::string, std::string, std::string>;  // (org, space, parent, name key)

struct FileState {
  std::map<TreeKey, FolderRecord> folders;
  std::map<TreeKey, FileRecord> files;
  std::map<VersionKey, FileVersionRecord> versions;
  std::map<ListingRowKey, EntryRow> listings;
  std::map<NameClaimKey, std::pair<std::string, EntryKind>> name_claims;
  std::map<VersionKey, std::string> version_claims;
  std::map<TreeKey, std::string> search_texts;  // (organisation, file, version id)
  std::map<TreeKey, TrashRecord> trash;
  std::map<std::string, PendingScan> pending_scans;      // by version id
  std::map<std::string, PendingObject> pending_objects;  // by object key
  // (organisation, space, origin space, entry): read by the space-graph area
  std::map<std::tuple<std::string, std::string, std::string, std::string>, ConnectionWrite> connection_writes;
};

}  // namespace ruk::store::memory
