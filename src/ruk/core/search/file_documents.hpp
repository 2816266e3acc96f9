// The index documents of a space's files and folders: one per file (its name and place), one per
// file whose served version has stored text (that text), one per folder; all readable by the
// space. Built from the stores, written into an organisation's open index; committing is the
// caller's. Records that went missing meanwhile are no error: they get no documents.
// Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/core/search/indexing_error.hpp"
#include "ruk/core/store/records/entry_kind.hpp"
#include "ruk/core/store/records/file_tree_records.hpp"
#include "ruk/core/store/stores.hpp"
#include "ruk/index/org_index.hpp"
#include "ruk/index/search_document.hpp"

namespace ruk::search {

template <class T>
using IndexingResult = Result<T, IndexingError>;

// Folders nest at most this deep.
inline constexpr std::size_t kMaxFolderChain = 32;

// The organisation's language (English when it has none, or is gone): the stems of documents
// whose own language cannot be told.
[[nodiscard]] IndexingResult<index::Lang> organisation_search_lang(const store::Stores& stores,
                                                                   const std::string& organisation_id);

// The folders from below the top of the space down to `folder_id`, top first; empty for "root".
// None when a folder of the chain no longer exists.
[[nodiscard]] IndexingResult<std::optional<std::vector<store::FolderRecord>>> folder_ancestors(
    const store::Stores& stores, const std::string& organisation_id, const std::string& space_id,
    const std::string& folder_id);

// Deletes the file's documents, then writes them again from the current records.
[[nodiscard]] IndexingResult<void> index_file(const store::Stores& stores, index::OrgIndex& index,
                                              const std::string& organisation_id, const std::string& space_id,
                                              const std::string& file_id);

// The folder's document, or none when the folder or its space is gone.
[[nodiscard]] IndexingResult<std::optional<index::SearchDocument>> build_folder_document(
    const store::Stores& stores, const std::string& organisation_id, const std::string& space_id,
    const std::string& folder_id);

struct TreeEntry {
  store::EntryKind kind = store::EntryKind::kFile;
  std::string id;
  friend bool operator==(const TreeEntry&, const TreeEntry&) = default;
};

// Every file and folder below the folder at any depth (not the folder itself), read 500 a page.
[[nodiscard]] IndexingResult<std::vector<TreeEntry>> collect_folder_tree(const store::Stores& stores,
                                                                         const std::string& organisation_id,
                                                                         const std::string& space_id,
                                                                         const std::string& folder_id);

// Reindexes every file and folder below the folder (not the folder itself).
[[nodiscard]] IndexingResult<void> index_folder_tree(const store::Stores& stores, index::OrgIndex& index,
                                                     const std::string& organisation_id, const std::string& space_id,
                                                     const std::string& folder_id);

// Deletes the folder's document, then writes it again when the folder still exists.
[[nodiscard]] IndexingResult<void> index_folder(const store::Stores& stores, index::OrgIndex& index,
                                                const std::string& organisation_id, const std::string& space_id,
                                                const std::string& folder_id);

}  // namespace ruk::search
