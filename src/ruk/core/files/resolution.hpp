// Turning ids into records a caller may see: the folder chain of a folder, a live file with its
// folder chain, the reach of callers who see a space only through shared items, the listing of
// those shared items, and the two file resolvers of readers. Missing, trashed and unreachable
// items all answer 404 "not_found", so a caller learns nothing of what it may not see.
// Reads only; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruk/core/files/caller.hpp"
#include "ruk/core/files/file_service.hpp"
#include "ruk/core/files/views.hpp"

namespace ruk::files {

// The deepest folder chain: folders nest at most this deep.
inline constexpr std::size_t kMaxFolderDepth = 32;

// The access shows only shared items: the caller reaches the space through connections that do
// not cover it, and its own membership may not read.
[[nodiscard]] bool is_shared_items_view(const SpaceAccess& access);
// The caller reaches the space and its own membership may not read.
[[nodiscard]] bool reaches_without_membership(const SpaceAccess& access);
// The reached ids through which the caller is granted items, or none.
[[nodiscard]] std::optional<std::vector<std::string>> shared_item_grants(const SpaceAccess& access);
// Reached at once when no grants apply; else whether one of the granting connections reaches it.
[[nodiscard]] FileResult<bool> reachable_through_connections(const FileService& service, const SpaceAccess& access,
                                                             const std::string& target_id);

// The listing of a caller who sees only shared items: one page of at most 1000 entries, folders
// first by name; shared items whose folder is not shared appear at the root.
[[nodiscard]] FileResult<EntryList> list_shared_items(const FileService& service, const SpaceAccess& access,
                                                      const std::string& folder_id);

// The live folders from the top of the space down to the folder; "root" is the empty chain.
[[nodiscard]] FileResult<std::vector<store::FolderRecord>> require_folder(const FileService& service,
                                                                          const std::string& organisation_id,
                                                                          const std::string& space_id,
                                                                          const std::string& folder_id);

struct FileAndChain {
  store::FileRecord file;
  std::vector<store::FolderRecord> chain;
};
// A live file and the chain of its folder; any failure of the chain is 404 for "file".
[[nodiscard]] FileResult<FileAndChain> require_file(const FileService& service, const std::string& organisation_id,
                                                    const std::string& space_id, const std::string& file_id);

// 404 "not_found" for the label when a shared-items caller does not reach the target.
[[nodiscard]] FileResult<void> ensure_reachable_or_not_found(const FileService& service, const SpaceAccess& access,
                                                             const std::string& target_id, std::string_view label);

struct ResolvedFile {
  std::optional<SpaceAccess> access;        // absent for a file of a connected drive
  std::optional<store::FileRecord> record;  // absent for a file of a connected drive
  File view;
  std::vector<store::FolderRecord> chain;
};

// The file as an API caller reads it.
[[nodiscard]] FileResult<ResolvedFile> resolve_readable_file(const FileService& service, const Caller& caller,
                                                             const std::string& organisation_id,
                                                             const std::string& space_id, const std::string& file_id);
// The file as the agent and features acting for a conversation read it: the space may be one the
// caller reaches through connections.
[[nodiscard]] FileResult<ResolvedFile> resolve_agent_file(const FileService& service, const Caller& caller,
                                                          const std::string& organisation_id,
                                                          const std::string& space_id, const std::string& file_id);

}  // namespace ruk::files
