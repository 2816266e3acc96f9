#include "ruk/local/search_index_upkeep.hpp"

#include "ruk/core/search/file_documents.hpp"
#include "ruk/core/search/index_rebuild.hpp"

namespace ruk::local {

namespace {

template <class T>
Result<T, std::string> text_of(search::IndexingResult<T> result) {
  if (!result) return fail(std::move(result).error().message);
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

Result<void, std::string> text_of(Result<void, index::IndexError> result) {
  if (!result) return fail(result.error().message());
  return {};
}

std::optional<index::Reader> reader_of(std::string_view term) {
  constexpr std::pair<std::string_view, index::ReaderKind> kPrefixes[] = {
      {"ws:", index::ReaderKind::kWorkspace},
      {"ch:", index::ReaderKind::kChannel},
      {"u:", index::ReaderKind::kUser},
      {"si:", index::ReaderKind::kServiceIdentity}};
  for (const auto& [prefix, kind] : kPrefixes)
    if (term.starts_with(prefix)) return index::Reader{kind, std::string(term.substr(prefix.size()))};
  return std::nullopt;
}

index::DocKind kind_of(files::IndexDocument::Kind kind) {
  switch (kind) {
    case files::IndexDocument::Kind::kFile: return index::DocKind::kFile;
    case files::IndexDocument::Kind::kContent: return index::DocKind::kFileContent;
    case files::IndexDocument::Kind::kFolder: return index::DocKind::kFolder;
    case files::IndexDocument::Kind::kConversation: return index::DocKind::kConversation;
    case files::IndexDocument::Kind::kMessage: return index::DocKind::kMessage;
  }
  return index::DocKind::kMessage;
}

// One organisation's index; every change is committed at once.
class CommittingIndex final : public files::OrganisationIndex {
 public:
  CommittingIndex(store::Stores stores, std::string organisation_id, std::shared_ptr<index::OrgIndex> index)
      : stores_(std::move(stores)), organisation_id_(std::move(organisation_id)), index_(std::move(index)) {}

  Result<void, std::string> index_file(const std::string& space_id, const std::string& file_id) override {
    RUK_CHECK(text_of(search::index_file(stores_, *index_, organisation_id_, space_id, file_id)));
    return commit();
  }
  Result<void, std::string> index_folder(const std::string& space_id, const std::string& folder_id) override {
    RUK_CHECK(text_of(search::index_folder(stores_, *index_, organisation_id_, space_id, folder_id)));
    return commit();
  }
  Result<void, std::string> reindex_folder_subtree(const std::string& space_id, const std::string& folder_id) override {
    RUK_CHECK(text_of(search::index_folder_tree(stores_, *index_, organisation_id_, space_id, folder_id)));
    if (folder_id != "root")
      RUK_CHECK(text_of(search::index_folder(stores_, *index_, organisation_id_, space_id, folder_id)));
    return commit();
  }
  // Conversations are indexed by the conversations area; none is kept here yet.
  Result<void, std::string> index_conversation(const std::string&) override { return {}; }
  Result<void, std::string> add_document(const files::IndexDocument& document) override {
    index::SearchDocument doc;
    doc.id = document.id;
    doc.kind = kind_of(document.kind);
    doc.workspace_id = document.space_id.value_or("");
    for (const auto& term : document.readers)
      if (auto reader = reader_of(term)) doc.readers.push_back(std::move(*reader));
    doc.title = document.title;
    doc.body = document.body;
    doc.conversation_id = document.conversation_id;
    doc.channel_id = document.channel_id;
    doc.message_id = document.message_id;
    doc.author = document.author;
    doc.created_at = document.created_at;
    doc.updated_at = document.updated_at;
    doc.edited_at = document.edited_at;
    doc.revision = document.text_hash;
    doc.lang = index::parse_lang(document.language).value_or(index::Lang::kEn);
    RUK_CHECK(text_of(index_->upsert_document(doc)));
    return commit();
  }
  Result<void, std::string> delete_document(const std::string& id) override {
    RUK_CHECK(text_of(index_->delete_document(id)));
    return commit();
  }
  Result<void, std::string> delete_documents_by_channel(const std::string& channel_id) override {
    RUK_CHECK(text_of(index_->delete_scope(index::DeleteScope::kChannel, channel_id)));
    return commit();
  }
  // Only conversations are filed under channels, and none is kept here yet.
  Result<std::vector<std::string>, std::string> find_documents_by_channel(const std::string&) override {
    return std::vector<std::string>{};
  }

 private:
  Result<void, std::string> commit() { return text_of(index_->commit_index()); }

  store::Stores stores_;
  std::string organisation_id_;
  std::shared_ptr<index::OrgIndex> index_;
};

class RegistryOverIndex final : public files::IndexRegistry {
 public:
  RegistryOverIndex(store::Stores stores, std::shared_ptr<index::IndexRegistry> registry)
      : stores_(std::move(stores)), registry_(std::move(registry)) {}

  [[nodiscard]] std::filesystem::path root() const override { return registry_->root(); }
  Result<std::shared_ptr<files::OrganisationIndex>, std::string> open_organisation_index(
      const std::string& organisation_id) override {
    auto org = registry_->organisation_index(organisation_id);
    if (!org) return fail(org.error().message());
    return std::shared_ptr<files::OrganisationIndex>(
        std::make_shared<CommittingIndex>(stores_, organisation_id, std::move(*org)));
  }
  // The registry keeps its open writers within its own cap; nothing is left to close here.
  [[nodiscard]] std::vector<std::shared_ptr<files::IndexEntry>> entries() override { return {}; }
  Result<std::vector<std::string>, std::string> list_folder_file_ids(const std::string& organisation_id,
                                                                     const std::string& space_id,
                                                                     const std::string& folder_id) override {
    const auto tree = RUK_TRY(text_of(search::collect_folder_tree(stores_, organisation_id, space_id, folder_id)));
    std::vector<std::string> ids;
    for (const auto& entry : tree)
      if (entry.kind == store::EntryKind::kFile) ids.push_back(entry.id);
    return ids;
  }

 private:
  store::Stores stores_;
  std::shared_ptr<index::IndexRegistry> registry_;
};

// The text of a version is extracted by its job, not in the relay's call.
class ExtractionJobs final : public files::FileTextExtractor {
 public:
  explicit ExtractionJobs(std::shared_ptr<jobs::JobQueue> jobs) : jobs_(std::move(jobs)) {}
  Result<void, std::string> extract_file_text(const std::string& organisation_id, const std::string& space_id,
                                              const std::string& file_id, const std::string& version_id) override {
    return text_of(search::request_text_extraction(*jobs_, jobs::SearchExtract{organisation_id, space_id, file_id, version_id}));
  }

 private:
  std::shared_ptr<jobs::JobQueue> jobs_;
};

}  // namespace

files::SearchUpkeep local_search_upkeep(std::shared_ptr<const files::FileService> files, store::Stores stores,
                                        std::shared_ptr<index::IndexRegistry> registry,
                                        std::shared_ptr<jobs::JobQueue> jobs) {
  files::SearchUpkeep upkeep;
  upkeep.files = std::move(files);
  upkeep.registry = std::make_shared<RegistryOverIndex>(std::move(stores), std::move(registry));
  if (jobs) upkeep.extractor = std::make_shared<ExtractionJobs>(std::move(jobs));
  return upkeep;
}

}  // namespace ruk::local
