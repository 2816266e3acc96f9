#include <thread>

#include "core/jobs/support/worker_fixture.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/jobs/finishing.hpp"
#include "ruk/core/jobs/job_status_event.hpp"
#include "ruk/core/jobs/job_worker.hpp"
#include "ruk/core/jobs/retry_delay.hpp"
#include "ruk/core/jobs/run_one_job.hpp"

namespace ruk::jobs::testing {
namespace {

TEST(RetryDelay, DoublesFromTheBaseAndNeverPassesTheMaximum) {
  using std::chrono::seconds;
  struct Case {
    std::uint32_t n;
    double r;
    std::chrono::nanoseconds expected;
  };
  const Case cases[] = {
      {0, 0.0, seconds{2}},   {1, 0.0, seconds{2}},     {2, 0.0, seconds{4}},   {8, 0.0, seconds{256}},
      {9, 0.0, seconds{300}}, {4'000'000'000u, 0.0, seconds{300}},            {1, 0.5, seconds{2} + std::chrono::milliseconds{200}},
      {8, 0.999999, seconds{300}}, {1, 7.0, std::chrono::milliseconds{2400}}, {1, -1.0, seconds{2}},
  };
  for (const Case& c : cases) EXPECT_EQ(retry_delay(seconds{2}, seconds{300}, c.n, c.r), c.expected) << c.n << " " << c.r;
  // A base so large that doubling overflows gives the maximum.
  EXPECT_EQ(retry_delay(std::chrono::nanoseconds::max() / 2, seconds{300}, 10, 0.0), seconds{300});
  for (int i = 0; i < 100; ++i) {
    const auto d = default_retry_delay(3);
    EXPECT_GE(d, seconds{4});
    EXPECT_LE(d, std::chrono::milliseconds{4800});
  }
}

TEST(JobStatusEvent, DataCarriesStatusAttemptsAndFailure) {
  JobRecord record;
  record.status = JobStatus::kQueued;
  record.attempts = 1;
  record.error = job_failure("failed", "try again");
  EXPECT_EQ(json::write(job_status_data(record)),
            R"({"status":"queued","attempts":1,"error":{"code":"failed","message":"try again"}})");
  record.status = JobStatus::kSucceeded;
  record.error.reset();
  EXPECT_EQ(json::write(job_status_data(record)), R"({"status":"succeeded","attempts":1,"error":null})");
}

TEST(AttemptToken, PrefixNamesDeliveryAndAttempt) { EXPECT_EQ(attempt_token_prefix(17, 2), "r:17:2:"); }

class SettlingTest : public WorkerTest {};

TEST_F(SettlingTest, ExhaustedDeliveriesDeadLetterOpenJobsAndAcknowledgeFinishedOnes) {
  add_handler("k.kind", fast_policy(), [](JobContext&, boost::json::value) -> RunOutcome { return std::nullopt; });
  const std::string open = enqueue("k.kind");
  const std::string done = enqueue("k.kind");
  JobRecord finished = stored(done);
  finished.status = JobStatus::kSucceeded;
  store->put(finished);

  for (int i = 0; i < 2; ++i) {
    auto delivery = fetch_one("k.kind");
    settle_exhausted_delivery(settings, *delivery);
  }
  EXPECT_EQ(stored(open).status, JobStatus::kDead);
  EXPECT_EQ(stored(open).error, failures::max_deliveries());
  EXPECT_EQ(stored(done), finished);
  ASSERT_EQ(transport->dead_letters().size(), 1u);
  EXPECT_EQ(transport->dead_letters()[0].second, failures::max_deliveries());
  EXPECT_EQ(transport->queue_stats("k.kind", JobPriority::kNormal).in_flight, 0u);
}

TEST_F(SettlingTest, DeadLetterThatCannotBePublishedIsTriedAgainOnTheNextDelivery) {
  auto dead_end = std::make_shared<MemoryJobTransport>();
  JobRecord dead;
  dead.id = "d";
  dead.job_type = "k.kind";
  dead.status = JobStatus::kDead;
  dead.error = job_failure("failed", "gave up");
  store->put(dead);
  ASSERT_TRUE(transport->publish_job(JobMessage{"d", "k.kind", {}, JobPriority::kNormal}));
  auto delivery = fetch_one("k.kind");

  WorkerSettings broken = settings;
  broken.transport = dead_end;
  dead_end->shut_down();
  settle_dead_letter(broken, *delivery, dead, delivery->message());
  EXPECT_EQ(transport->queue_stats("k.kind", JobPriority::kNormal).in_flight, 0u) << "handed back, not lost";

  auto again = fetch_one("k.kind", std::chrono::milliseconds{3000});
  ASSERT_NE(again, nullptr);
  settle_dead_letter(settings, *again, dead, again->message());
  ASSERT_EQ(transport->dead_letters().size(), 1u);
  EXPECT_EQ(transport->dead_letters()[0].second, job_failure("failed", "gave up"));
}

TEST_F(SettlingTest, ClaimWriteFailureHandsTheDeliveryBackUntouched) {
  add_handler("k.kind", fast_policy(), [](JobContext&, boost::json::value) -> RunOutcome {
    ADD_FAILURE() << "must not run without a claimed start";
    return std::nullopt;
  });
  const std::string id = enqueue("k.kind");
  const JobRecord before = stored(id);
  auto delivery = fetch_one("k.kind");
  store->fail_writes(store::StoreError::transient("database is locked"));
  run_one_job(settings, handler_for_kind(settings.handlers, "k.kind"), fast_policy(), *delivery);
  store->fail_writes(std::nullopt);
  EXPECT_EQ(stored(id), before);
  const QueueStats stats = transport->queue_stats("k.kind", JobPriority::kNormal);
  EXPECT_EQ(stats.in_flight + stats.queued, 0u) << "waiting out its back-off";
}

TEST_F(SettlingTest, RescheduleThatCannotBeSavedComesBackWithinTheStaleTime) {
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  add_handler("k.kind", fast_policy(), [gate](JobContext&, boost::json::value) -> RunOutcome {
    gate.wait();
    return fail(JobError::retry("flaky"));
  });
  settings.stale_time = std::chrono::milliseconds{30};
  const std::string id = enqueue("k.kind");
  auto delivery = fetch_one("k.kind");
  std::thread runner([&] { run_one_job(settings, handler_for_kind(settings.handlers, "k.kind"), fast_policy(), *delivery); });
  while (!settings.running_jobs->find(id)) std::this_thread::sleep_for(std::chrono::milliseconds{1});
  store->fail_writes(store::StoreError::transient("database is locked"));
  open.set_value();
  runner.join();  // five tries: 10 + 20 + 40 + 80 ms of waiting
  store->fail_writes(std::nullopt);
  EXPECT_EQ(stored(id).status, JobStatus::kRunning) << "the stored state is still the attempt's";
  EXPECT_NE(fetch_one("k.kind", std::chrono::milliseconds{1000}), nullptr);
}

}  // namespace
}  // namespace ruk::jobs::testing

namespace ruk::jobs::testing {
namespace {

// Guards against a late time-out or shutdown rewriting why a job was stopped.
TEST(StopReasons, FirstReasonWinsAndAnOlderRunCannotRemoveANewerEntry) {
  RunningJobs running;
  std::stop_source first_run;
  auto first_cell = std::make_shared<StopCell>();
  running.insert("job", RunningJob{first_run, first_cell, 1});
  EXPECT_TRUE(running.stop("job", StopReason::kCancelled));
  EXPECT_TRUE(running.stop("job", StopReason::kTimedOut));
  EXPECT_EQ(first_cell->get(), StopReason::kCancelled);
  EXPECT_TRUE(first_run.stop_requested());

  std::stop_source second_run;
  running.insert("job", RunningJob{second_run, std::make_shared<StopCell>(), 2});
  running.remove("job", 1);  // the older run finishing late
  ASSERT_TRUE(running.find("job"));
  EXPECT_EQ(running.find("job")->run_id, 2u);
  running.remove("job", 2);
  EXPECT_FALSE(running.find("job"));
  EXPECT_FALSE(running.stop("job", StopReason::kShutdown));
}

}  // namespace
}  // namespace ruk::jobs::testing
