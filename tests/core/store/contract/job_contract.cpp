// Contract of JobStore: de-duplication keys, publication markers, the compare-and-set writes of
// workers, expiry by retention and the daily purge.
#include "contract/contract_base.hpp"
#include "ruk/core/store/job_store.hpp"

namespace ruk::store::testing {

class JobContract : public StoreContract {
 protected:
  JobStore& jobs() { return *stores().job_store; }
  static constexpr Ttl kWeek = std::chrono::hours(24 * 7);
};

TEST_P(JobContract, DeduplicationKeyAnswersTheHolder) {
  JobRecord first = make_job("j1");
  first.idempotency_key = "k";
  JobRecord second = make_job("j2");
  second.idempotency_key = "k";
  EXPECT_FALSE(jobs().create_job(first, kWeek).value().has_value());
  EXPECT_EQ(jobs().create_job(second, kWeek).value(), "j1");
  EXPECT_FALSE(jobs().get_job("j2").value().has_value());
  EXPECT_EQ(jobs().list_unpublished_jobs(Instant::max(), 10).value(), std::vector<std::string>{"j1"});
  EXPECT_EQ(jobs().find_job_by_key("agent.turn", std::string("org"), "k").value(), "j1");

  JobRecord other_org = second;
  other_org.organisation_id.reset();  // no organisation: keyed under the empty text
  EXPECT_FALSE(jobs().create_job(other_org, kWeek).value().has_value());
  EXPECT_EQ(jobs().find_job_by_key("agent.turn", std::string(""), "k").value(), "j2");

  // Once the key has expired it no longer de-duplicates.
  if (!applies_retention()) return;
  clock().advance(kWeek);
  JobRecord third = make_job("j3", now());
  third.idempotency_key = "k";
  EXPECT_FALSE(jobs().create_job(third, kWeek).value().has_value());
  EXPECT_FALSE(jobs().get_job("j1").value().has_value());
}

TEST_P(JobContract, UnpublishedMarkersListByCreationTime) {
  const Instant created = now();
  ASSERT_TRUE(jobs().create_job(make_job("j1", created), kWeek).has_value());
  EXPECT_TRUE(jobs().list_unpublished_jobs(created, 10).value().empty());
  EXPECT_EQ(jobs().list_unpublished_jobs(created.plus(std::chrono::nanoseconds(1)), 10).value().size(), 1u);
  ASSERT_TRUE(jobs().mark_job_published("j1").has_value());
  EXPECT_TRUE(jobs().list_unpublished_jobs(Instant::max(), 10).value().empty());
}

TEST_P(JobContract, WorkerWritesAreCompareAndSet) {
  auto& jobs = this->jobs();
  ASSERT_TRUE(jobs.create_job(make_job("j1"), kWeek).has_value());
  ASSERT_TRUE(jobs.request_job_cancel("j1", kWeek).has_value());
  JobRecord copy = jobs.get_job("j1").value().value();
  copy.cancel_requested = false;
  copy.progress = R"({"step":1})";
  ASSERT_TRUE(jobs.save_job(copy, kWeek).has_value());
  EXPECT_TRUE(jobs.get_job("j1").value()->cancel_requested);  // a cancellation survives a save

  JobRecord start = copy;
  start.status = JobStatus::kRunning;
  start.attempts = 1;
  start.attempt_token = "t1";
  start.progress = R"({"ignored":true})";
  EXPECT_FALSE(jobs.start_job_attempt(start, 1, kWeek).value());
  EXPECT_TRUE(jobs.start_job_attempt(start, 0, kWeek).value());
  EXPECT_FALSE(jobs.start_job_attempt(start, 0, kWeek).value());
  auto stored = jobs.get_job("j1").value().value();
  EXPECT_EQ(stored.attempt_token, "t1");
  EXPECT_EQ(stored.progress, R"({"step":1})");

  JobRecord beat = stored;
  beat.heartbeat_at = now();
  EXPECT_FALSE(jobs.update_owned_job(beat, "t0", std::nullopt, kWeek).value());
  EXPECT_FALSE(jobs.update_owned_job(beat, "t1", std::string("run"), kWeek).value());
  EXPECT_TRUE(jobs.update_owned_job(beat, "t1", std::nullopt, kWeek).value());
  EXPECT_TRUE(jobs.bind_job_run(beat, kWeek).value());
  EXPECT_EQ(jobs.get_job_run_token("j1").value(), "t1");
  EXPECT_EQ(jobs.get_job_attempt_token("j1").value(), "t1");
  beat.attempt_token = "t9";
  EXPECT_FALSE(jobs.bind_job_run(beat, kWeek).value());
  EXPECT_FALSE(jobs.update_owned_job(beat, "t1", std::nullopt, kWeek).value());  // run token is now set

  // A start that comes confirmed stores its run token in the same write.
  JobRecord confirmed = jobs.get_job("j1").value().value();
  confirmed.attempts = 2;
  confirmed.attempt_token = confirmed.run_token = "t2";
  EXPECT_TRUE(jobs.start_job_attempt(confirmed, 1, kWeek).value());
  EXPECT_EQ(jobs.get_job_attempt_token("j1").value(), "t2");
  EXPECT_EQ(jobs.get_job_run_token("j1").value(), "t2");
}

// A job is stored over an existing id only once that job has finished: an open one is answered
// instead, decided in the same write, so a caller can never replace a job a worker runs.
TEST_P(JobContract, CreatingOverAnOpenJobAnswersIt) {
  ASSERT_FALSE(jobs().create_job(make_job("j1"), kWeek).value().has_value());
  ASSERT_TRUE(jobs().mark_job_published("j1").has_value());
  JobRecord again = make_job("j1");
  again.payload = R"({"again":true})";
  for (JobStatus status : {JobStatus::kQueued, JobStatus::kRunning}) {
    JobRecord open = jobs().get_job("j1").value().value();
    open.status = status;
    ASSERT_TRUE(jobs().save_job(open, kWeek).has_value());
    EXPECT_EQ(jobs().create_job(again, kWeek).value(), "j1");
    EXPECT_EQ(jobs().get_job("j1").value()->payload, R"({"conversation_id":"c1"})");
    EXPECT_TRUE(jobs().list_unpublished_jobs(Instant::max(), 10).value().empty());
  }
  JobRecord finished = jobs().get_job("j1").value().value();
  finished.status = JobStatus::kFailed;
  ASSERT_TRUE(jobs().save_job(finished, kWeek).has_value());
  EXPECT_FALSE(jobs().create_job(again, kWeek).value().has_value());
  EXPECT_EQ(jobs().get_job("j1").value()->payload, R"({"again":true})");
  EXPECT_EQ(jobs().list_unpublished_jobs(Instant::max(), 10).value(), std::vector<std::string>{"j1"});
}

TEST_P(JobContract, RetentionCountsFromTheLastWrite) {
  if (!applies_retention()) GTEST_SKIP() << "this store keeps jobs until they are purged";
  ASSERT_TRUE(jobs().create_job(make_job("j1"), std::chrono::seconds(10)).has_value());
  clock().advance(std::chrono::seconds(5));
  ASSERT_TRUE(jobs().request_job_cancel("j1", std::chrono::seconds(10)).has_value());
  clock().advance(std::chrono::seconds(9));
  EXPECT_TRUE(jobs().get_job("j1").value().has_value());
  clock().advance(std::chrono::seconds(1));
  EXPECT_FALSE(jobs().get_job("j1").value().has_value());
  EXPECT_TRUE(jobs().request_job_cancel("unknown", kWeek).has_value());

  // A retention too long to represent keeps the job for good instead of wrapping around.
  ASSERT_TRUE(jobs().create_job(make_job("forever"), Ttl::max()).has_value());
  clock().advance(std::chrono::hours(24 * 365 * 100));
  EXPECT_TRUE(jobs().get_job("forever").value().has_value());
}

TEST_P(JobContract, DaysArePurgedAndPagedByUtcDate) {
  // 2025-03-07T23:59:59.999Z belongs to the 7th whatever the local zone.
  const Instant late = Instant::from_unix_millis(1'741'391'999'999);
  EXPECT_EQ(CalendarDay::of(late).text, "2025-03-07");
  const CalendarDay day = CalendarDay::of(late);
  for (auto [id, status] : {std::pair{"a", JobStatus::kSucceeded}, {"b", JobStatus::kQueued},
                            {"c", JobStatus::kDead}, {"d", JobStatus::kRunning}}) {
    JobRecord j = make_job(id, late);
    j.status = status;
    ASSERT_TRUE(jobs().create_job(j, kWeek).has_value());
  }
  ASSERT_TRUE(jobs().create_job(make_job("next-day", late.plus(std::chrono::milliseconds(1))), kWeek)
                  .has_value());
  auto page = jobs().list_job_ids_of_day(day, std::nullopt, 2).value();
  EXPECT_EQ(page.ids, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(page.next_after, "b");
  page = jobs().list_job_ids_of_day(day, page.next_after, 2).value();
  EXPECT_EQ(page.ids, (std::vector<std::string>{"c", "d"}));
  EXPECT_TRUE(jobs().list_job_ids_of_day(day, std::nullopt, 0).value().ids.empty());

  EXPECT_EQ(jobs().list_unfinished_jobs().value().size(), 3u);
  EXPECT_EQ(jobs().purge_finished_jobs(day).value(), 2u);
  EXPECT_EQ(jobs().list_job_ids_of_day(day, std::nullopt, 10).value().ids,
            (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(jobs().list_jobs_for_resource("res", 2).value().size(), 2u);
  EXPECT_EQ(jobs().list_jobs_by_creator("org", "u1", 10).value().front().id, "next-day");
}

RUK_STORE_CONTRACT(JobContract);

}  // namespace ruk::store::testing
