// Rebuilding an organisation's index into a new generation: what it writes, which texts it asks
// for, what it leaves on disk, and the start task's pass over every organisation.
#include <fstream>

#include "core/search/search_fixture.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/jobs/memory_job_transport.hpp"
#include "ruk/core/search/index_rebuild.hpp"
#include "ruk/core/store/job_store.hpp"
#include "ruk/index/search.hpp"

namespace ruk::search {
namespace {

namespace fs = std::filesystem;
using testing::kOrg;
using testing::kSpace;

class IndexRebuildTest : public testing::SearchFixture {
 protected:
  IndexRebuildTest()
      : queue_(std::make_shared<jobs::JobQueue>(
            jobs::JobQueue{stores_.job_store, std::make_shared<jobs::MemoryJobTransport>()})) {}

  RebuildServices services(bool with_jobs = true) { return {stores_, with_jobs ? queue_ : nullptr, nullptr}; }
  void rebuild(bool with_jobs = true) {
    auto rebuilt = rebuild_organisation_index(services(with_jobs), *registry_, std::string(kOrg));
    ASSERT_TRUE(rebuilt) << rebuilt.error().message;
  }
  std::vector<std::string> found(std::string text) {
    index::SearchQuery query;
    query.text = std::move(text);
    query.readers = {index::Reader{index::ReaderKind::kWorkspace, std::string(kSpace)}};
    query.limit = 50;
    std::vector<std::string> ids;
    const auto results = index::run_search(*org_index(), query);
    for (const auto& hit : results.value().hits) ids.push_back(hit.id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  std::vector<store::JobRecord> jobs() { return stores_.job_store->list_unfinished_jobs().value(); }
  fs::path org_dir() const { return index::organisation_dir(registry_->root(), kOrg); }

  std::shared_ptr<jobs::JobQueue> queue_;
};

TEST_F(IndexRebuildTest, WritesANewGenerationAndRemovesTheOthers) {
  fs::create_directories(org_dir() / "g1");
  fs::create_directories(org_dir() / "g7");
  std::ofstream(org_dir() / "notes") << "keep";
  add_file(FileSpec("f1", "plan.txt").with_text("the annual plan"));
  rebuild();
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(org_dir())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"current", "g8", "notes"}));
  EXPECT_EQ(found("plan"), (std::vector<std::string>{"content:f1", "file:f1"}));
  EXPECT_TRUE(jobs().empty());  // its text is stored already
}

TEST_F(IndexRebuildTest, AsksOnceForTheTextOfDocumentsThatHaveNone) {
  add_file(FileSpec("pdf", "report.pdf").type("application/pdf"));
  add_file(FileSpec("png", "photo.png").type("image/png"));
  add_file(FileSpec("old", "old.pdf").type("application/pdf").in_trash());
  add_file(FileSpec("new", "new.pdf").type("application/pdf").unserved());
  rebuild();
  const auto queued = jobs();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].job_type, "search.extract");
  EXPECT_EQ(queued[0].idempotency_key, "search-text:pdf-v1");
  EXPECT_EQ(queued[0].resource_id, "pdf");
  EXPECT_EQ(queued[0].payload,
            R"({"organisation_id":"org-1","workspace_id":"space-1","file_id":"pdf","version_id":"pdf-v1"})");
  EXPECT_EQ(found("report"), std::vector<std::string>{"file:pdf"});
  EXPECT_EQ(found("photo"), std::vector<std::string>{"file:png"});
  EXPECT_TRUE(found("old").empty());  // trashed: indexed, never found

  rebuild();
  EXPECT_EQ(jobs().size(), 1u);  // asked again, stored once
  add_file(FileSpec("later", "later.pdf").type("application/pdf"));
  rebuild(false);  // without a job queue nothing is asked for, and nothing fails
  EXPECT_EQ(jobs().size(), 1u);
}

TEST_F(IndexRebuildTest, AnEmptySpaceGivesAnEmptyIndex) {
  rebuild();
  EXPECT_EQ(org_index()->directory(), org_dir() / "g1");
  EXPECT_TRUE(found("anything").empty());
}

// The start task: a failure in the third of five organisations leaves the first two switched,
// the others on what they had, and no checkpoint.
TEST_F(IndexRebuildTest, TheStartTaskStopsAtTheFirstFailureWithoutACheckpoint) {
  const std::vector<std::string> ids = {"a", "b", "bad.id", "d", "e"};
  relay::RelaySettings settings;
  settings.backfill = relay::BackfillContext{
      std::make_shared<RegistryRebuild>(services(), registry_), [&](const store::PageRequest&) {
        store::Page<store::OrganisationRecord> page;
        for (const auto& id : ids) {
          store::OrganisationRecord organisation;
          organisation.id = id;
          page.items.push_back(std::move(organisation));
        }
        return store::StoreResult<store::Page<store::OrganisationRecord>>(std::move(page));
      }};
  relay::EventRelay relay(std::move(settings));
  EXPECT_EQ(relay.backfill(), relay::BackfillOutcome::kGivenUp);
  EXPECT_TRUE(fs::exists(index::organisation_dir(registry_->root(), "a") / "current"));
  EXPECT_TRUE(fs::exists(index::organisation_dir(registry_->root(), "b") / "current"));
  EXPECT_FALSE(fs::exists(index::organisation_dir(registry_->root(), "d")));
  EXPECT_FALSE(fs::exists(registry_->root() / "checkpoint"));
}

}  // namespace
}  // namespace ruk::search
