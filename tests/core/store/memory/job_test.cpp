// Jobs: what the memory store keeps without expiry, the daily purge and day pages.
#include <gtest/gtest.h>

#include "memory_fixture.hpp"
#include "record_builders.hpp"
#include "ruk/core/store/job_store.hpp"

namespace ruk::store::memory::testing {
namespace {

using store::testing::make_job;

class JobTest : public MemoryStoreTest {
 protected:
  JobStore& jobs() { return *stores.job_store; }
  const Ttl week = std::chrono::hours(24 * 7);
};

// The purge removes one day's finished jobs and every key left without a job; unpublished ids stay.
TEST_F(JobTest, PurgeRemovesFinishedJobsOfTheDayAndOrphanKeys) {
  const Instant day1 = at_ms(0), day2 = at_ms(86'400'000);
  auto done = make_job("a", day1);
  done.status = JobStatus::kSucceeded;
  done.idempotency_key = "k";
  auto running = make_job("b", day1);
  running.status = JobStatus::kRunning;
  auto other_day = make_job("c", day2);
  other_day.status = JobStatus::kDead;
  for (const auto& j : {done, running, other_day}) ASSERT_FALSE(*jobs().create_job(j, week));
  EXPECT_EQ(*jobs().purge_finished_jobs(CalendarDay::of(day1)), 1u);
  EXPECT_FALSE(*jobs().get_job("a"));
  EXPECT_TRUE(jobs().get_job("b")->has_value());
  EXPECT_TRUE(jobs().get_job("c")->has_value());
  EXPECT_FALSE(*jobs().find_job_by_key(done.job_type, done.organisation_id, "k"));
  EXPECT_EQ(*jobs().list_unpublished_jobs(Instant::max(), 10), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(jobs().list_unfinished_jobs()->size(), 1u);
}

// Day pages carry a cursor whenever they are full.
TEST_F(JobTest, DayPagesCarryACursorWhenFull) {
  for (auto id : {"a", "b", "c"}) ASSERT_FALSE(*jobs().create_job(make_job(id, at_ms(5)), week));
  ASSERT_FALSE(*jobs().create_job(make_job("0", at_ms(86'400'000)), week));
  const auto day = CalendarDay::of(at_ms(5));
  auto first = *jobs().list_job_ids_of_day(day, std::nullopt, 2);
  EXPECT_EQ(first.ids, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(first.next_after, "b");
  auto second = *jobs().list_job_ids_of_day(day, first.next_after, 2);
  EXPECT_EQ(second.ids, std::vector<std::string>{"c"});
  EXPECT_FALSE(second.next_after);
  EXPECT_EQ(jobs().list_job_ids_of_day(day, std::string("a"), 2)->next_after, "c");
  EXPECT_FALSE(jobs().list_job_ids_of_day(day, std::nullopt, 0)->next_after);
}

// A cancel request survives a save; a job saved without one stored starts uncancelled.
TEST_F(JobTest, CancelRequestSurvivesSaves) {
  ASSERT_FALSE(*jobs().create_job(make_job("a"), week));
  ASSERT_TRUE(jobs().request_job_cancel("a", week));
  ASSERT_TRUE(jobs().save_job(make_job("a"), week));
  EXPECT_TRUE((*jobs().get_job("a"))->cancel_requested);
  auto fresh = make_job("new");
  fresh.cancel_requested = true;
  ASSERT_TRUE(jobs().save_job(fresh, week));
  EXPECT_FALSE((*jobs().get_job("new"))->cancel_requested);
}

// Without an attempt token on either side, binding the run clears the run token.
TEST_F(JobTest, BindRunWithoutTokens) {
  auto job = make_job("a");
  job.run_token = "old";
  ASSERT_FALSE(*jobs().create_job(job, week));
  EXPECT_TRUE(*jobs().bind_job_run(make_job("a"), week));
  EXPECT_FALSE(*jobs().get_job_run_token("a"));
}

}  // namespace
}  // namespace ruk::store::memory::testing
