// Changes of organisation environments below the routes: a build whose job can't be queued is
// written as failed so that the environment is never left busy, and the version token moves
// forward on every write.
#include <gtest/gtest.h>

#include "ruk/base/manual_clock.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/jobs/memory_job_transport.hpp"
#include "ruk/core/sandbox/environment_changes.hpp"
#include "ruk/core/store/job_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/sandbox_environment_store.hpp"

namespace ruk::sandbox {
namespace {

// A job store that is down: every job the queue tries to store is refused.
class DownJobStore final : public store::JobStore {
  static store::StoreError down() { return store::StoreError::backend("job store down"); }

 public:
  store::StoreResult<std::optional<std::string>> create_job(const store::JobRecord&, store::Ttl) override {
    return fail(down());
  }
  store::StoreResult<void> mark_job_published(const std::string&) override { return fail(down()); }
  store::StoreResult<std::vector<std::string>> list_unpublished_jobs(Instant, std::uint64_t) override {
    return fail(down());
  }
  store::StoreResult<std::optional<store::JobRecord>> get_job(const std::string&) override { return fail(down()); }
  store::StoreResult<std::optional<std::string>> find_job_by_key(const std::string&, const std::optional<std::string>&,
                                                                 const std::string&) override {
    return fail(down());
  }
  store::StoreResult<void> save_job(const store::JobRecord&, store::Ttl) override { return fail(down()); }
  store::StoreResult<bool> start_job_attempt(const store::JobRecord&, std::int64_t, store::Ttl) override {
    return fail(down());
  }
  store::StoreResult<bool> update_owned_job(const store::JobRecord&, const std::string&,
                                            const std::optional<std::string>&, store::Ttl) override {
    return fail(down());
  }
  store::StoreResult<bool> bind_job_run(const store::JobRecord&, store::Ttl) override { return fail(down()); }
  store::StoreResult<std::optional<std::string>> get_job_attempt_token(const std::string&) override {
    return fail(down());
  }
  store::StoreResult<std::optional<std::string>> get_job_run_token(const std::string&) override { return fail(down()); }
  store::StoreResult<void> request_job_cancel(const std::string&, store::Ttl) override { return fail(down()); }
  store::StoreResult<std::vector<store::JobRecord>> list_jobs_for_resource(const std::string&, std::uint64_t) override {
    return fail(down());
  }
  store::StoreResult<std::vector<store::JobRecord>> list_jobs_by_creator(const std::string&, const std::string&,
                                                                         std::uint64_t) override {
    return fail(down());
  }
  store::StoreResult<std::uint64_t> purge_finished_jobs(const store::CalendarDay&) override { return fail(down()); }
  store::StoreResult<store::JobIdPage> list_job_ids_of_day(const store::CalendarDay&, const std::optional<std::string>&,
                                                           std::uint64_t) override {
    return fail(down());
  }
  store::StoreResult<std::vector<store::JobRecord>> list_unfinished_jobs() override { return fail(down()); }
};

struct EnvironmentChangesTest : ::testing::Test {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Instant::from_unix_seconds(1'800'000'000));
  std::shared_ptr<store::memory::MemoryStore> memory =
      store::memory::MemoryStore::create(store::memory::MemoryClocks{clock, clock});
  store::Stores stores = memory->stores();
  jobs::JobQueue down_queue{std::make_shared<DownJobStore>(), std::make_shared<jobs::MemoryJobTransport>()};
  EnvironmentServices services{EnvironmentSettings{{}, false, true, true, false},
                               *stores.sandbox_environment_store,
                               *stores.workspace_store,
                               *stores.file_store,
                               nullptr,
                               &down_queue,
                               *clock,
                               std::chrono::seconds{120},
                               3,
                               ""};

  std::vector<std::string> outbox_subjects() {
    std::vector<std::string> out;
    for (std::int32_t shard = 0; shard < 16; ++shard) {
      auto page = stores.outbox_store->list_unpublished_outbox(shard, std::nullopt, Instant::max(), 100);
      if (page)
        for (const auto& e : page->events) out.push_back(e.subject);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(EnvironmentChangesTest, AnUnqueuedFirstBuildIsWrittenAsFailed) {
  NewEnvironment input;
  input.name = "tools";
  input.source = NewImageSource{"python:3.12", std::nullopt};
  auto created = create_environment(services, "u1", "o1", std::move(input));
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().code(), "internal");

  auto listed = list_builds(services, "o1", "tools");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->builds.size(), 1u);
  EXPECT_EQ(listed->builds[0].status, store::SandboxBuildStatus::kFailed);
  EXPECT_EQ(listed->builds[0].error, (store::BuildError{"enqueue_failed", "the build couldn't be queued"}));
  EXPECT_EQ(outbox_subjects(),
            (std::vector<std::string>{"ruk.events.v1.sandbox_environment.build_finished",
                                      "ruk.events.v1.sandbox_environment.created"}));

  // Not busy: a new build can be started (and fails to queue the same way).
  auto again = start_build(services, "u1", "o1", "tools");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code(), "internal");
  EXPECT_EQ(list_builds(services, "o1", "tools")->builds.front().version, 2u);
}

// Two writes within the same millisecond still leave distinct tokens, and a stale one is refused.
TEST_F(EnvironmentChangesTest, EveryWriteMovesTheVersionTokenForward) {
  store::SandboxEnvironmentRecord record;
  record.organisation_id = "o1";
  record.id = "e1";
  record.name = "tools";
  record.source = store::ImageSource{"docker.io/library/p", std::nullopt};
  record.updated_at = clock->now();
  ASSERT_EQ(*stores.sandbox_environment_store->create_environment(record, new_build_record(record, 1, "u1", clock->now()), {}),
            store::SandboxEnvironmentWrite::kWritten);
  auto first = update_environment(services, "u2", "o1", "tools", {});
  auto second = update_environment(services, "u2", "o1", "tools", {});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->updated_at, record.updated_at.plus(std::chrono::milliseconds{1}));
  EXPECT_EQ(second->updated_at, record.updated_at.plus(std::chrono::milliseconds{2}));
  const auto stored = stores.sandbox_environment_store->get_environment("o1", "e1");
  EXPECT_EQ((*stored)->updated_by, "u2");
  EXPECT_EQ(stores.sandbox_environment_store->update_environment(**stored, record.updated_at, {}).value(),
            store::SandboxEnvironmentWrite::kConflict);
}

}  // namespace
}  // namespace ruk::sandbox
