// Changing where an entry of a space stands: renaming or moving a file or a folder, and moving
// it to the trash, each against the revision the caller loaded (an `If-Match` of "r{revision}").
// Refusals are decided before the first write; a name is claimed in the target folder before the
// record is written and the old claim given back once it has committed. Safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruk/core/files/caller.hpp"
#include "ruk/core/files/file_service.hpp"
#include "ruk/core/files/trash.hpp"
#include "ruk/core/files/views.hpp"

namespace ruk::files {

// Whether an `If-Match` names the revision: absent and "*" always do; otherwise the trimmed value
// without a leading "W/" and its double quotes must be "r" and the revision in decimal.
[[nodiscard]] bool if_match_names_revision(const std::optional<std::string>& if_match, std::int64_t revision);

// 412 "precondition_failed" carrying the entry as it stands, shown under details.current.
[[nodiscard]] FileError precondition_failed(CurrentEntry current);

// The new name and folder of an entry; none keeps the current one.
struct EntryUpdate {
  std::optional<std::string> name;
  std::optional<std::string> parent_id;
};

// The file renamed or moved, or unchanged when the update names where it already stands (then
// nothing is written and its revision stays).
[[nodiscard]] FileResult<File> update_file(const FileService& service, const Caller& caller,
                                           const std::string& organisation_id, const std::string& space_id,
                                           const std::string& file_id, const EntryUpdate& update,
                                           const std::optional<std::string>& if_match);

// The trash item of the file moved to the trash now.
[[nodiscard]] FileResult<TrashItemView> trash_file_via_graph(const FileService& service, const Caller& caller,
                                                             const std::string& organisation_id,
                                                             const std::string& space_id, const std::string& file_id,
                                                             const std::optional<std::string>& if_match);

// The folder renamed or moved with everything inside it, or unchanged when the update names
// where it already stands. Its subtree must stay within the deepest nesting.
[[nodiscard]] FileResult<Folder> update_folder(const FileService& service, const Caller& caller,
                                               const std::string& organisation_id, const std::string& space_id,
                                               const std::string& folder_id, const EntryUpdate& update,
                                               const std::optional<std::string>& if_match);

// The trash item of the folder moved to the trash now; what it holds stays as it is and is
// unreachable until the folder is restored.
[[nodiscard]] FileResult<TrashItemView> trash_folder(const FileService& service, const Caller& caller,
                                                     const std::string& organisation_id, const std::string& space_id,
                                                     const std::string& folder_id,
                                                     const std::optional<std::string>& if_match);

}  // namespace ruk::files
