// The periodic sweeper's pass over deleted spaces, on the SQLite store with a recording stand-in
// for the deletion work.
#include <gtest/gtest.h>

#include "local_test_support.hpp"
#include "ruk/base/manual_clock.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "ruk/local/deletion_sweeper.hpp"
#include "ruk/local/local_stores.hpp"
#include "ruk/local/space_services.hpp"
#include "ruk/core/blob/memory_blob_store.hpp"
#include "ruk/core/domain/space_deletion.hpp"

namespace ruk::local {
namespace {

using testing::TempDir;

class RecordingDeletion final : public SpaceDeletion {
 public:
  std::vector<std::string> calls;
  bool purge_fails = false;
  std::vector<store::OutboxEvent> deletion_events(const store::WorkspaceRecord&) override { return {}; }
  Result<void, std::string> run_workspace_deletion(const store::WorkspaceRecord& space) override {
    {
      std::lock_guard lock(mutex);
      calls.push_back("work " + space.id);
    }
    worked.notify_all();
    return {};
  }
  std::mutex mutex;
  std::condition_variable worked;
  Result<void, std::string> purge_workspace(const store::WorkspaceRecord& space) override {
    calls.push_back("purge " + space.id);
    if (purge_fails) return fail(std::string("disk full"));
    return {};
  }
  void notify_frontend_grants(const std::vector<store::OutboxEvent>&) override {}
};

class SweeperTest : public ::testing::Test {
 protected:
  SweeperTest() {
    stores_ = *open_local_stores(dir_.path(), clock_);
    sweeper_ = std::make_unique<DeletionSweeper>(stores_.bundle, stores_.sqlite, deletion_, clock_);
  }
  void delete_space(const std::string& id, Instant purge_after) {
    store::WorkspaceRecord space;
    space.organisation_id = "o";
    space.id = id;
    space.name = id;
    space.revision = 1;
    ASSERT_TRUE(stores_.bundle.workspace_store->create_workspace(space, {}, {}));
    space.deletion = store::WorkspaceDeletion{clock_->now(), "u", purge_after, true};
    ASSERT_TRUE(stores_.bundle.workspace_store->mark_workspace_deleted(space, 1, {}).value());
  }
  bool exists(const std::string& id) { return stores_.bundle.workspace_store->get_workspace("o", id).value().has_value(); }

  TempDir dir_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(Instant::from_unix_seconds(1'700'000'000));
  std::shared_ptr<RecordingDeletion> deletion_ = std::make_shared<RecordingDeletion>();
  LocalStores stores_;
  std::unique_ptr<DeletionSweeper> sweeper_;
};

TEST_F(SweeperTest, WaitingSpacesAreWorkedOnAndDueOnesPurged) {
  delete_space("waiting", clock_->now().plus(std::chrono::hours(1)));
  delete_space("due-now", clock_->now());
  sweeper_->run_pass();
  std::sort(deletion_->calls.begin(), deletion_->calls.end());
  EXPECT_EQ(deletion_->calls, (std::vector<std::string>{"purge due-now", "work waiting"}));
  EXPECT_FALSE(exists("due-now")) << "a purge_after equal to now is due";
  EXPECT_TRUE(exists("waiting"));
  EXPECT_EQ(testing::query_column(dir_.path() / "ruk.sqlite3", "SELECT json_extract(body, '$.subject') FROM outbox"),
            std::vector<std::string>{"ruk.events.v1.workspace.purged"});

  deletion_->calls.clear();
  sweeper_->run_pass();
  EXPECT_EQ(deletion_->calls, std::vector<std::string>{"work waiting"}) << "every pass until it is due";
}

TEST_F(SweeperTest, AFailedPurgeKeepsTheSpaceForTheNextPass) {
  delete_space("due", clock_->now().minus(std::chrono::seconds(1)));
  deletion_->purge_fails = true;
  sweeper_->run_pass();
  EXPECT_TRUE(exists("due"));
  deletion_->purge_fails = false;
  sweeper_->run_pass();
  EXPECT_EQ(deletion_->calls, (std::vector<std::string>{"purge due", "purge due"}));
  EXPECT_FALSE(exists("due"));
}

TEST_F(SweeperTest, RunsAtOnceAndStopsWhileWaitingForTheNextDay) {
  delete_space("waiting", clock_->now().plus(std::chrono::hours(1)));
  std::jthread thread([this](std::stop_token stop) { sweeper_->run(stop, std::chrono::hours(24)); });
  {
    std::unique_lock lock(deletion_->mutex);
    ASSERT_TRUE(deletion_->worked.wait_for(lock, std::chrono::seconds(30), [&] { return !deletion_->calls.empty(); }));
  }
  thread.request_stop();
  thread.join();  // would hang for a day if the wait ignored the stop
  EXPECT_EQ(deletion_->calls.size(), 1u);
}

}  // namespace
}  // namespace ruk::local

namespace ruk::local {
namespace {

// The Local organisation's own deletion work: a space deleted through the domain is purged with
// its members once due, and its record deleted, by the sweeper.
TEST(DomainDeletionSweep, PurgesADeletedSpaceThroughTheDomain) {
  testing::TempDir dir;
  auto clock = std::make_shared<ManualClock>(Instant::from_unix_seconds(1'700'000'000));
  LocalStores stores = *open_local_stores(dir.path(), clock);
  domain::SpaceServices services;
  services.stores = stores.bundle;
  services.clock = clock;
  services.blobs = std::make_shared<blob::MemoryBlobStore>();
  DeletionSweeper sweeper(stores.bundle, stores.sqlite, domain_space_deletion(services), clock);

  store::WorkspaceRecord space;
  space.organisation_id = "o";
  space.id = "s1";
  space.name = "Doomed";
  space.revision = 1;
  store::WorkspaceMemberRecord member;
  member.organisation_id = "o";
  member.workspace_id = "s1";
  member.user_id = "u1";
  ASSERT_TRUE(stores.bundle.workspace_store->create_workspace(space, std::span(&member, 1), {}));
  auto marked = domain::mark_space_deleted(services, space, "u1", std::nullopt, clock->now()).value();
  ASSERT_TRUE(marked);

  sweeper.run_pass();  // waiting: the cascade runs again, nothing is removed
  EXPECT_TRUE(stores.bundle.workspace_store->get_workspace("o", "s1").value());
  clock->set(marked->deletion->purge_after);
  sweeper.run_pass();
  EXPECT_FALSE(stores.bundle.workspace_store->get_workspace("o", "s1").value());
  EXPECT_EQ(stores.bundle.workspace_store->count_members("o", "s1").value(), 0u);
}

}  // namespace
}  // namespace ruk::local
