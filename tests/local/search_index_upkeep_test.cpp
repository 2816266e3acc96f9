// The index following the relayed events: an uploaded file is found by its name once its events
// are handled, and by its text once the extraction's own event is handled.
#include <gtest/gtest.h>

#include <algorithm>

#include "../core/files/file_fixture.hpp"
#include "../core/store/temp_dir.hpp"
#include "ruk/core/search/search_indexer.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "ruk/local/local_event_handler.hpp"
#include "ruk/local/search_index_upkeep.hpp"
#include "ruk/local/text_extraction.hpp"

namespace ruk::local {
namespace {

using files::testing::kOrg;
using files::testing::kSpace;

class SearchIndexUpkeepTest : public files::testing::FileFixture {
 protected:
  SearchIndexUpkeepTest() : registry_(*index::open_index_registry(dir_.path() / "search")) {
    const auto stores = service().stores;
    store::OrganisationRecord organisation;
    organisation.id = std::string(kOrg);
    organisation.slug = "o";
    organisation.name = "O";
    EXPECT_TRUE(stores.organisation_store->create_organisation(organisation, {}));
    store::WorkspaceRecord space;
    space.organisation_id = std::string(kOrg);
    space.id = std::string(kSpace);
    space.name = "Team";
    EXPECT_TRUE(stores.workspace_store->create_workspace(space, {}, {}));
  }

  // Hands every stored event not handed on yet to the handler, oldest first.
  void relay(LocalEventHandler& handler) {
    std::vector<store::OutboxEvent> events;
    for (std::int32_t shard = 0; shard < 16; ++shard) {
      auto page = service().stores.outbox_store->list_unpublished_outbox(shard, std::nullopt, Instant::max(), 100);
      for (auto& e : page->events) events.push_back(std::move(e));
    }
    std::ranges::sort(events, {}, &store::OutboxEvent::id);
    for (const auto& event : events) {
      if (handled_.contains(event.id)) continue;
      handled_.insert(event.id);
      ASSERT_TRUE(handler.handle_scan_result(event)) << event.subject;
    }
  }

  std::vector<std::string> found(const std::string& text) {
    index::SearchQuery query;
    query.text = text;
    query.readers = {index::Reader{index::ReaderKind::kWorkspace, std::string(kSpace)}};
    query.limit = 10;
    std::vector<std::string> ids;
    const auto results = search::LocalSearchIndex(registry_).search(std::string(kOrg), query).value();
    for (const auto& hit : results.hits) ids.push_back(hit.id);
    std::ranges::sort(ids);
    return ids;
  }

  store::testing::TempDir dir_;
  std::shared_ptr<index::IndexRegistry> registry_;
  std::set<std::string> handled_;
};

// Guards the road from an upload to search: name first, then the extracted text.
TEST_F(SearchIndexUpkeepTest, AnUploadedDocumentBecomesSearchable) {
  auto service_ptr = std::shared_ptr<const files::FileService>(&service(), [](const files::FileService*) {});
  LocalEventHandler handler(service_ptr, std::make_shared<events::LiveEventBus>(),
                            local_search_upkeep(service_ptr, service().stores, registry_, nullptr));
  const auto file = upload("budget.txt", {"the quarterly numbers"});
  ASSERT_TRUE(file);
  relay(handler);
  EXPECT_EQ(found("budget"), std::vector<std::string>{"file:" + file->id});
  EXPECT_EQ(found("quarterly"), std::vector<std::string>{});

  const auto stored = stored_file(file->id);
  ASSERT_TRUE(stored.served_version_id);
  LocalTextExtraction extraction(service().stores, service().blobs, std::make_shared<DocumentTextExtractor>());
  const jobs::SearchExtract request{std::string(kOrg), std::string(kSpace), file->id, *stored.served_version_id};
  jobs::JobContext context;
  const auto chars = extraction.extract_version_text(context, request);
  ASSERT_TRUE(chars);
  ASSERT_TRUE(extraction.record_text_extracted(request, *chars));
  relay(handler);
  EXPECT_EQ(found("quarterly").size(), 1U);
}

}  // namespace
}  // namespace ruk::local
