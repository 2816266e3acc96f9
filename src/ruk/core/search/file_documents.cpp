#include "ruk/core/search/file_documents.hpp"

#include <algorithm>

#include "ruk/core/store/file_store.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::search {

namespace {

constexpr std::uint64_t kChildrenPage = 500;

template <class T>
IndexingResult<T> from_store(store::StoreResult<T> result) {
  if (!result) return fail(IndexingError::of(result.error()));
  return std::move(*result);
}

IndexingResult<void> from_index(Result<void, index::IndexError> result) {
  if (!result) return fail(IndexingError::of(result.error()));
  return {};
}

std::uint64_t not_negative(std::int64_t value) { return value < 0 ? 0 : static_cast<std::uint64_t>(value); }

// Where an entry lies: the space's name, then the names of its folders, joined with " / ", and
// whether its place is gone (a folder of the chain deleted underneath it).
struct Place {
  std::string path;
  bool lost = false;
};

IndexingResult<Place> place_of(const store::Stores& stores, const std::string& organisation_id,
                               const store::WorkspaceRecord& space, const std::string& parent_id) {
  const auto chain = RUK_TRY(folder_ancestors(stores, organisation_id, space.id, parent_id));
  Place place{space.name, !chain.has_value()};
  if (chain)
    for (const auto& folder : *chain) place.path += " / " + folder.name;
  return place;
}

index::SearchDocument entry_document(std::string id, index::DocKind kind, const std::string& space_id,
                                     const std::string& entry_id, index::Lang lang) {
  index::SearchDocument doc;
  doc.id = std::move(id);
  doc.kind = kind;
  doc.workspace_id = space_id;
  doc.readers = {index::Reader{index::ReaderKind::kWorkspace, space_id}};
  doc.entry_id = entry_id;
  doc.lang = lang;
  return doc;
}

}  // namespace

IndexingResult<index::Lang> organisation_search_lang(const store::Stores& stores,
                                                     const std::string& organisation_id) {
  const auto organisation = RUK_TRY(from_store(stores.organisation_store->get_organisation(organisation_id)));
  if (!organisation || !organisation->default_locale) return index::Lang::kEn;
  return index::parse_lang(store::to_text(*organisation->default_locale)).value_or(index::Lang::kEn);
}

IndexingResult<std::optional<std::vector<store::FolderRecord>>> folder_ancestors(const store::Stores& stores,
                                                                                const std::string& organisation_id,
                                                                                const std::string& space_id,
                                                                                const std::string& folder_id) {
  std::vector<store::FolderRecord> chain;
  std::string current = folder_id;
  while (current != "root") {
    if (chain.size() >= kMaxFolderChain) {
      return fail(IndexingError{IndexingError::Kind::kFolderChain, "folder chain of " + folder_id +
                                                                       " is deeper than " +
                                                                       std::to_string(kMaxFolderChain)});
    }
    auto folder = RUK_TRY(from_store(stores.file_store->get_folder(organisation_id, space_id, current)));
    if (!folder) return std::optional<std::vector<store::FolderRecord>>();
    current = folder->parent_id;
    chain.push_back(std::move(*folder));
  }
  std::reverse(chain.begin(), chain.end());
  return std::optional<std::vector<store::FolderRecord>>(std::move(chain));
}

IndexingResult<void> index_file(const store::Stores& stores, index::OrgIndex& index,
                                const std::string& organisation_id, const std::string& space_id,
                                const std::string& file_id) {
  RUK_CHECK(from_index(index.delete_document("file:" + file_id)));
  RUK_CHECK(from_index(index.delete_document("content:" + file_id)));
  const auto file = RUK_TRY(from_store(stores.file_store->get_file(organisation_id, space_id, file_id)));
  if (!file) return {};
  const auto space = RUK_TRY(from_store(stores.workspace_store->get_workspace(organisation_id, space_id)));
  if (!space) return {};
  const Place place = RUK_TRY(place_of(stores, organisation_id, *space, file->parent_id));
  const index::Lang lang = RUK_TRY(organisation_search_lang(stores, organisation_id));

  auto doc = entry_document("file:" + file_id, index::DocKind::kFile, space_id, file_id, lang);
  doc.title = file->name;
  doc.path = place.path;
  doc.author = file->created_by;
  doc.created_at = file->created_at.unix_seconds();
  doc.updated_at = file->updated_at.unix_seconds();
  doc.revision = not_negative(static_cast<std::int64_t>(file->revision));
  doc.trashed = file->status == store::FileStatus::kTrashed || place.lost;

  std::optional<index::SearchDocument> content;
  if (file->served_version_id && file->served_version) {
    auto text = RUK_TRY(
        from_store(stores.file_store->get_search_text(organisation_id, file_id, *file->served_version_id)));
    if (text) {
      content = entry_document("content:" + file_id, index::DocKind::kFileContent, space_id, file_id, lang);
      content->body = std::move(*text);
      content->author = doc.author;
      content->created_at = doc.created_at;
      content->updated_at = doc.updated_at;
      content->revision = not_negative(*file->served_version);
      content->trashed = doc.trashed;
    }
  }
  RUK_CHECK(from_index(index.upsert_document(doc)));
  if (content) RUK_CHECK(from_index(index.upsert_document(*content)));
  return {};
}

IndexingResult<std::optional<index::SearchDocument>> build_folder_document(const store::Stores& stores,
                                                                          const std::string& organisation_id,
                                                                          const std::string& space_id,
                                                                          const std::string& folder_id) {
  using Answer = std::optional<index::SearchDocument>;
  const auto folder = RUK_TRY(from_store(stores.file_store->get_folder(organisation_id, space_id, folder_id)));
  if (!folder) return Answer();
  const auto space = RUK_TRY(from_store(stores.workspace_store->get_workspace(organisation_id, space_id)));
  if (!space) return Answer();
  const Place place = RUK_TRY(place_of(stores, organisation_id, *space, folder->parent_id));
  const index::Lang lang = RUK_TRY(organisation_search_lang(stores, organisation_id));
  auto doc = entry_document("folder:" + folder_id, index::DocKind::kFolder, space_id, folder_id, lang);
  doc.title = folder->name;
  doc.path = place.path;
  doc.author = folder->created_by;
  doc.created_at = folder->created_at.unix_seconds();
  doc.updated_at = folder->updated_at.unix_seconds();
  doc.revision = not_negative(static_cast<std::int64_t>(folder->revision));
  doc.trashed = folder->status == store::FileStatus::kTrashed || place.lost;
  return Answer(std::move(doc));
}

IndexingResult<std::vector<TreeEntry>> collect_folder_tree(const store::Stores& stores,
                                                           const std::string& organisation_id,
                                                           const std::string& space_id, const std::string& folder_id) {
  std::vector<TreeEntry> entries;
  std::vector<std::string> stack{folder_id};
  while (!stack.empty()) {
    const std::string parent = std::move(stack.back());
    stack.pop_back();
    std::optional<store::ListingKey> after;
    while (true) {
      const auto page = RUK_TRY(
          from_store(stores.file_store->list_children(organisation_id, space_id, parent, after, kChildrenPage)));
      for (const auto& row : page) {
        entries.push_back(TreeEntry{row.kind, row.id});
        if (row.kind == store::EntryKind::kFolder) stack.push_back(row.id);
      }
      if (page.size() < kChildrenPage) break;
      after = store::ListingKey{page.back().name_key, page.back().id, page.back().kind};
    }
  }
  return entries;
}

IndexingResult<void> index_folder(const store::Stores& stores, index::OrgIndex& index,
                                  const std::string& organisation_id, const std::string& space_id,
                                  const std::string& folder_id) {
  RUK_CHECK(from_index(index.delete_document("folder:" + folder_id)));
  const auto doc = RUK_TRY(build_folder_document(stores, organisation_id, space_id, folder_id));
  if (doc) RUK_CHECK(from_index(index.upsert_document(*doc)));
  return {};
}

IndexingResult<void> index_folder_tree(const store::Stores& stores, index::OrgIndex& index,
                                       const std::string& organisation_id, const std::string& space_id,
                                       const std::string& folder_id) {
  for (const auto& entry : RUK_TRY(collect_folder_tree(stores, organisation_id, space_id, folder_id))) {
    if (entry.kind == store::EntryKind::kFile) {
      RUK_CHECK(index_file(stores, index, organisation_id, space_id, entry.id));
    } else {
      RUK_CHECK(index_folder(stores, index, organisation_id, space_id, entry.id));
    }
  }
  return {};
}

}  // namespace ruk::search
