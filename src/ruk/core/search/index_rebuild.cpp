#include "ruk/core/search/index_rebuild.hpp"

#include <set>

#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/core/store/people_store.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "ruk/extract/extract_text.hpp"

namespace ruk::search {

namespace {

constexpr std::uint32_t kConversationPage = 100;

template <class T>
IndexingResult<T> from_store(store::StoreResult<T> result) {
  if (!result) return fail(IndexingError::of(result.error()));
  return std::move(*result);
}

IndexingResult<void> from_index(Result<void, index::IndexError> result) {
  if (!result) return fail(IndexingError::of(result.error()));
  return {};
}

// Asks for the text of the file's served version when it can have text and has none stored.
IndexingResult<void> request_missing_text(const RebuildServices& services, const std::string& organisation_id,
                                          const std::string& space_id, const std::string& file_id) {
  auto& files = *services.stores.file_store;
  const auto file = RUK_TRY(from_store(files.get_file(organisation_id, space_id, file_id)));
  if (!file || !file->served_version_id || file->status == store::FileStatus::kTrashed) return {};
  const auto version =
      RUK_TRY(from_store(files.get_file_version(organisation_id, file_id, file->served_version.value_or(0))));
  const std::string& content_type = version ? version->content_type : file->content_type;
  if (!extract::has_reader(content_type)) return {};
  if (RUK_TRY(from_store(files.get_search_text(organisation_id, file_id, *file->served_version_id)))) return {};
  return request_text_extraction(*services.jobs,
                                 jobs::SearchExtract{organisation_id, space_id, file_id, *file->served_version_id});
}

IndexingResult<void> write_space(const RebuildServices& services, index::OrgIndex& index,
                                 const std::string& organisation_id, const std::string& space_id) {
  const auto& stores = services.stores;
  for (const auto& entry : RUK_TRY(collect_folder_tree(stores, organisation_id, space_id, "root"))) {
    if (entry.kind == store::EntryKind::kFile) {
      RUK_CHECK(index_file(stores, index, organisation_id, space_id, entry.id));
    } else {
      RUK_CHECK(index_folder(stores, index, organisation_id, space_id, entry.id));
    }
  }
  if (!services.jobs) return {};
  // Walked again: the tree is held one space at a time.
  for (const auto& entry : RUK_TRY(collect_folder_tree(stores, organisation_id, space_id, "root")))
    if (entry.kind == store::EntryKind::kFile) RUK_CHECK(request_missing_text(services, organisation_id, space_id, entry.id));
  return {};
}

IndexingResult<void> write_conversations(const RebuildServices& services, index::OrgIndex& index,
                                         const std::string& organisation_id) {
  if (!services.conversations) return {};
  std::set<std::string> ids;
  store::PageRequest request{std::nullopt, kConversationPage};
  while (true) {
    auto page =
        RUK_TRY(from_store(services.stores.people_store->list_organisation_conversations(organisation_id, request)));
    for (auto& conversation : page.items) ids.insert(std::move(conversation.id));
    if (!page.next_cursor) break;
    request.cursor = std::move(page.next_cursor);
  }
  for (const auto& id : ids) {
    RUK_CHECK(from_index(index.delete_scope(index::DeleteScope::kConversation, id)));
    for (const auto& doc : RUK_TRY(services.conversations->conversation_documents(organisation_id, id)))
      RUK_CHECK(from_index(index.upsert_document(doc)));
  }
  return {};
}

}  // namespace

IndexingResult<void> request_text_extraction(const jobs::JobQueue& queue, const jobs::SearchExtract& request) {
  jobs::EnqueueOptions options;
  options.idempotency_key = "search-text:" + request.version_id;
  options.organisation_id = request.organisation_id;
  options.resource_id = request.file_id;
  auto enqueued = jobs::enqueue_job(queue, "search.extract", jobs::to_json(request), options);
  if (!enqueued) {
    return fail(IndexingError{IndexingError::Kind::kQueue, enqueued.error().message,
                              enqueued.error().store_error && enqueued.error().store_error->is_transient()});
  }
  return {};
}

IndexingResult<void> rebuild_organisation_index(const RebuildServices& services, index::IndexRegistry& registry,
                                                const std::string& organisation_id) {
  auto generation = index::begin_generation(registry, organisation_id);
  if (!generation) return fail(IndexingError::of(generation.error()));
  auto& index = *generation->index;
  const auto spaces = RUK_TRY(from_store(services.stores.workspace_store->list_workspaces(organisation_id)));
  for (const auto& space : spaces) RUK_CHECK(write_space(services, index, organisation_id, space.id));
  RUK_CHECK(write_conversations(services, index, organisation_id));
  return from_index(index::switch_generation(registry, *generation));
}

Result<void, std::string> RegistryRebuild::backfill_organisation_index(const std::string& organisation_id) {
  if (auto rebuilt = rebuild_organisation_index(services_, *registry_, organisation_id); !rebuilt)
    return fail(std::move(rebuilt.error().message));
  return {};
}

Result<void, std::string> RegistryRebuild::commit_search_index() {
  if (auto closed = registry_->close_idle_writers(); !closed) return fail(closed.error().message());
  return {};
}

}  // namespace ruk::search
