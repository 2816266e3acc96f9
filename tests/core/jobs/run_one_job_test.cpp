#include "ruk/core/jobs/run_one_job.hpp"

#include <thread>

#include "core/jobs/support/worker_fixture.hpp"
#include "ruk/core/jobs/finishing.hpp"
#include "ruk/core/jobs/job_status_event.hpp"
#include "ruk/core/jobs/job_worker.hpp"

namespace ruk::jobs::testing {
namespace {

constexpr std::string_view kKind = "test.kind";

class RunOneJobTest : public WorkerTest {
 protected:
  // Fetches the next delivery of the kind and runs it to its settlement on this thread.
  std::unique_ptr<JobDelivery> run_next(std::string_view kind = kKind) {
    auto delivery = fetch_one(kind);
    EXPECT_NE(delivery, nullptr);
    if (!delivery) return nullptr;
    run_one_job(settings, handler_for_kind(settings.handlers, kind), effective_policy(settings, kind), *delivery);
    return delivery;
  }
  QueueStats stats() { return transport->queue_stats(kKind, JobPriority::kNormal); }
};

TEST_F(RunOneJobTest, SuccessStoresTheResultAndAnnouncesEachStatus) {
  auto handler = add_handler(std::string(kKind), fast_policy(), [](JobContext& ctx, boost::json::value payload) -> RunOutcome {
    EXPECT_EQ(payload.as_object().at("n").as_int64(), 7);
    EXPECT_EQ(ctx.record->snapshot().status, JobStatus::kRunning);
    return boost::json::value{{"ok", true}};
  });
  const std::string id = enqueue(kKind, {}, boost::json::value{{"n", 7}});
  run_next();

  const JobRecord job = stored(id);
  EXPECT_EQ(job.status, JobStatus::kSucceeded);
  EXPECT_EQ(job.attempts, 1);
  EXPECT_EQ(job.result, R"({"ok":true})");
  EXPECT_FALSE(job.error);
  EXPECT_TRUE(job.finished_at);
  ASSERT_TRUE(job.attempt_token);
  EXPECT_EQ(job.run_token, job.attempt_token);
  EXPECT_EQ(stats().in_flight, 0u) << "the delivery is acknowledged";
  EXPECT_EQ(statuses(id), (std::vector<std::string>{"running", "succeeded"}));
  ASSERT_EQ(handler->finished().size(), 1u);
  EXPECT_EQ(handler->finished()[0].status, JobStatus::kSucceeded);
}

// Guards the commits of one short job's life (each one a synced transaction): storing it, clearing
// its unpublished marking, its start claimed and confirmed in one write that also carries the
// first heartbeat, and its final state.
TEST_F(RunOneJobTest, AShortJobsLifeTakesFourWrites) {
  settings.finishing_interval = std::chrono::hours(1);  // no second heartbeat, however slow the run
  add_handler(std::string(kKind), fast_policy(), [](JobContext&, boost::json::value) -> RunOutcome {
    return std::nullopt;
  });
  const std::size_t before = store->writes();
  const std::string id = enqueue(kKind);
  EXPECT_EQ(store->writes() - before, 2u);
  run_next();
  EXPECT_EQ(stored(id).status, JobStatus::kSucceeded);
  EXPECT_EQ(store->writes() - before, 4u);
  EXPECT_TRUE(stored(id).heartbeat_at);
  EXPECT_EQ(stored(id).run_token, stored(id).attempt_token);
}

TEST_F(RunOneJobTest, RetriesWithTheFailureThenDeadLettersWhenAttemptsRunOut) {
  std::atomic<int> runs{0};
  add_handler(std::string(kKind), fast_policy(), [&](JobContext&, boost::json::value) -> RunOutcome {
    ++runs;
    return fail(JobError::retry("the disk is full"));
  });
  EnqueueOptions options;
  options.max_attempts = 3;
  const std::string id = enqueue(kKind, options);

  run_next();
  JobRecord job = stored(id);
  EXPECT_EQ(job.status, JobStatus::kQueued);
  EXPECT_EQ(job.attempts, 1);
  EXPECT_EQ(job.error, job_failure("failed", "the disk is full"));
  ASSERT_TRUE(job.not_before);
  EXPECT_EQ(stats().in_flight, 0u);
  EXPECT_EQ(statuses(id), (std::vector<std::string>{"running", "queued"}));

  run_next();  // the delivery comes back after the back-off
  run_next();
  job = stored(id);
  EXPECT_EQ(runs.load(), 3);
  EXPECT_EQ(job.status, JobStatus::kDead);
  EXPECT_EQ(job.attempts, 3);
  EXPECT_EQ(job.error, job_failure("failed", "the disk is full"));
  const auto dead = transport->dead_letters();
  ASSERT_EQ(dead.size(), 1u);
  EXPECT_EQ(dead[0].first.id, id);
  EXPECT_EQ(dead[0].second, job_failure("failed", "the disk is full"));
  EXPECT_EQ(stats().in_flight + stats().queued, 0u);
}

TEST_F(RunOneJobTest, OutcomesAndTheirFinalStates) {
  struct Case {
    std::string name;
    std::uint32_t max_attempts;
    LambdaHandler::RunFn run;
    JobStatus status;
    std::optional<JobFailure> error;
  };
  const std::vector<Case> cases = {
      {"failed for good", 5, [](JobContext&, boost::json::value) -> RunOutcome { return fail(failed_with("invalid_payload", "missing field `x`")); },
       JobStatus::kFailed, job_failure("invalid_payload", "missing field `x`")},
      {"one attempt, retry asked", 1, [](JobContext&, boost::json::value) -> RunOutcome { return fail(JobError::retry("nope")); },
       JobStatus::kDead, job_failure("failed", "nope")},
      // An exception escaping the handler is a failed attempt; the process goes on.
      {"crash, retried", 2, [](JobContext&, boost::json::value) -> RunOutcome { throw std::runtime_error("boom"); },
       JobStatus::kQueued, failures::panicked()},
      {"crash, last attempt", 1, [](JobContext&, boost::json::value) -> RunOutcome { throw 42; },
       JobStatus::kDead, failures::panicked()},
      {"cancelled without a reason", 5, [](JobContext&, boost::json::value) -> RunOutcome { return fail(JobError::cancelled()); },
       JobStatus::kCancelled, std::nullopt},
      {"null result", 5, [](JobContext&, boost::json::value) -> RunOutcome { return boost::json::value(nullptr); },
       JobStatus::kSucceeded, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string kind = "case.k" + std::to_string(&c - cases.data());
    add_handler(kind, fast_policy(c.max_attempts), c.run);
    const std::string id = enqueue(kind);
    run_next(kind);
    const JobRecord job = stored(id);
    EXPECT_EQ(job.status, c.status);
    EXPECT_EQ(job.error, c.error);
    EXPECT_FALSE(job.result);
  }
}

TEST_F(RunOneJobTest, AdmissionDecisions) {
  add_handler(std::string(kKind), fast_policy(), [](JobContext&, boost::json::value) -> RunOutcome {
    ADD_FAILURE() << "the handler must not run";
    return std::nullopt;
  });
  const Instant now = ruk::now();

  // A record that expired (or never existed) is acknowledged without effect.
  ASSERT_TRUE(transport->publish_job(JobMessage{"gone", std::string(kKind), {}, JobPriority::kNormal}));
  run_next();
  EXPECT_EQ(stats().in_flight + stats().queued, 0u);

  // Queued with a cancel request: cancelled without calling the handler.
  EnqueueOptions cancelled;
  cancelled.id = "cancel-me";
  enqueue(kKind, cancelled);
  ASSERT_TRUE(store->request_job_cancel("cancel-me", settings.retention));
  run_next();
  EXPECT_EQ(stored("cancel-me").status, JobStatus::kCancelled);

  // No attempts left: dead with "interrupted".
  JobRecord spent;
  spent.id = "spent";
  spent.job_type = kKind;
  spent.status = JobStatus::kRunning;
  spent.attempts = 2;
  spent.max_attempts = 2;
  spent.created_at = now;
  store->put(spent);
  ASSERT_TRUE(transport->publish_job(JobMessage{"spent", std::string(kKind), {}, JobPriority::kNormal}));
  run_next();
  EXPECT_EQ(stored("spent").status, JobStatus::kDead);
  EXPECT_EQ(stored("spent").error, failures::no_attempts_left());

  // Running under a fresh heartbeat: someone else has it.
  JobRecord busy = spent;
  busy.id = "busy";
  busy.attempts = 1;
  busy.heartbeat_at = now.minus(5s);
  store->put(busy);
  ASSERT_TRUE(transport->publish_job(JobMessage{"busy", std::string(kKind), {}, JobPriority::kNormal}));
  run_next();
  EXPECT_EQ(stored("busy"), busy);
  EXPECT_EQ(stats().in_flight + stats().queued, 0u);

  // Finished jobs are only acknowledged; a dead one gets its dead letter again.
  JobRecord done = spent;
  done.id = "done";
  done.status = JobStatus::kSucceeded;
  store->put(done);
  ASSERT_TRUE(transport->publish_job(JobMessage{"done", std::string(kKind), {}, JobPriority::kNormal}));
  run_next();
  EXPECT_EQ(stored("done"), done);
  const std::size_t dead_before = transport->dead_letters().size();
  JobRecord dead = spent;
  dead.id = "dead";
  dead.status = JobStatus::kDead;
  dead.error.reset();
  store->put(dead);
  ASSERT_TRUE(transport->publish_job(JobMessage{"dead", std::string(kKind), {}, JobPriority::kNormal}));
  run_next();
  ASSERT_EQ(transport->dead_letters().size(), dead_before + 1);
  EXPECT_EQ(transport->dead_letters().back().second, failures::dead());
}

TEST_F(RunOneJobTest, EarlyDeliveryIsHandedBackForTheRemainingTime) {
  std::atomic<int> runs{0};
  add_handler(std::string(kKind), fast_policy(), [&](JobContext&, boost::json::value) -> RunOutcome {
    ++runs;
    return std::nullopt;
  });
  EnqueueOptions options;
  // Long enough that the first delivery is early even when a loaded disk slows the enqueue; the
  // clock starts before the enqueue, so a slow enqueue cannot make the wait look too short.
  options.delay = 1500ms;
  const auto start = std::chrono::steady_clock::now();
  const std::string id = enqueue(kKind, options);
  run_next();
  EXPECT_EQ(runs.load(), 0);
  EXPECT_EQ(stored(id).status, JobStatus::kQueued);
  EXPECT_EQ(stored(id).attempts, 0);
  run_next();
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1400ms);
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(stored(id).status, JobStatus::kSucceeded);
}

TEST_F(RunOneJobTest, StaleRunIsTakenOverAndOwnUnconfirmedAttemptIsResumed) {
  add_handler(std::string(kKind), fast_policy(), [](JobContext&, boost::json::value) -> RunOutcome { return std::nullopt; });
  const Instant now = ruk::now();

  JobRecord stale;
  stale.id = "stale";
  stale.job_type = kKind;
  stale.status = JobStatus::kRunning;
  stale.attempts = 1;
  stale.max_attempts = 5;
  stale.heartbeat_at = now.minus(25s);
  stale.attempt_token = stale.run_token = "r:0:1:old";
  stale.created_at = now;
  store->put(stale);
  ASSERT_TRUE(transport->publish_job(JobMessage{"stale", std::string(kKind), {}, JobPriority::kNormal}));
  run_next();
  EXPECT_EQ(stored("stale").status, JobStatus::kSucceeded);
  EXPECT_EQ(stored("stale").attempts, 2) << "a take-over counts a new attempt";

  // The next delivery will carry this sequence number: the record holds its own unconfirmed start.
  ASSERT_TRUE(transport->publish_job(JobMessage{"mine", std::string(kKind), {}, JobPriority::kNormal}));
  auto delivery = fetch_one(kKind);
  JobRecord mine = stale;
  mine.id = "mine";
  mine.heartbeat_at = now;  // fresh, yet it is this delivery's own attempt
  mine.attempt_token = attempt_token_prefix(delivery->sequence(), 1) + "11111111-2222-4333-8444-555555555555";
  mine.run_token.reset();
  store->put(mine);
  run_one_job(settings, handler_for_kind(settings.handlers, kKind), fast_policy(), *delivery);
  EXPECT_EQ(stored("mine").status, JobStatus::kSucceeded);
  EXPECT_EQ(stored("mine").attempts, 1) << "a resumed attempt is not counted again";
  EXPECT_TRUE(stored("mine").attempt_token->starts_with(attempt_token_prefix(delivery->sequence(), 1)));
}

TEST_F(RunOneJobTest, TimeLimitStopsTheRunAndCountsAsTimeout) {
  // A limit under one second is raised to one second.
  add_handler("slow.cooperative", fast_policy(2), [](JobContext& ctx, boost::json::value) { return wait_for_stop(ctx); });
  add_handler("slow.within_grace", fast_policy(2), [](JobContext& ctx, boost::json::value) -> RunOutcome {
    wait_for_stop(ctx);
    std::this_thread::sleep_for(50ms);  // still inside the grace time
    return std::nullopt;
  });
  EnqueueOptions options;
  options.timeout = 300ms;
  const std::string a = enqueue("slow.cooperative", options);
  const std::string b = enqueue("slow.within_grace", options);

  const auto start = std::chrono::steady_clock::now();
  run_next("slow.cooperative");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);
  EXPECT_EQ(stored(a).status, JobStatus::kQueued);
  EXPECT_EQ(stored(a).error, failures::timed_out());
  EXPECT_EQ(stored(a).timeout_ms, 300u);

  run_next("slow.within_grace");
  EXPECT_EQ(stored(b).status, JobStatus::kSucceeded);
}

// Guards against an abandoned handler thread or a late heartbeat overwriting the final status.
TEST_F(RunOneJobTest, AbandonedHandlerCannotChangeTheFinalStatus) {
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto left_behind = std::make_shared<std::atomic<bool>>(false);
  add_handler(std::string(kKind), fast_policy(1), [released, left_behind](JobContext& ctx, boost::json::value) -> RunOutcome {
    released.wait();  // ignores its stop entirely
    ctx.record->update([](JobRecord& r) { r.progress = "99"; });
    left_behind->store(true);
    return boost::json::value("late");
  });
  EnqueueOptions options;
  options.timeout = 1ms;
  const std::string id = enqueue(kKind, options);
  run_next();
  const JobRecord finished = stored(id);
  EXPECT_EQ(finished.status, JobStatus::kDead);
  EXPECT_EQ(finished.error, failures::timed_out());

  const std::size_t saves = store->saves();
  release->set_value();
  for (int i = 0; i < 100 && !left_behind->load(); ++i) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(settings.finishing_interval * 3);
  EXPECT_TRUE(left_behind->load());
  EXPECT_EQ(stored(id), finished);
  EXPECT_EQ(store->saves(), saves) << "no heartbeat after the final write";
}

TEST_F(RunOneJobTest, CancellationByNoticeOrByStoredFlag) {
  add_handler(std::string(kKind), fast_policy(), [](JobContext& ctx, boost::json::value) { return wait_for_stop(ctx); });
  const std::string by_notice = enqueue(kKind);
  const std::string by_flag = enqueue(kKind);

  auto first = fetch_one(kKind);
  std::thread runner([&] { run_one_job(settings, handler_for_kind(settings.handlers, kKind), fast_policy(), *first); });
  while (!settings.running_jobs->find(by_notice)) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(settings.running_jobs->stop("not-running-here", StopReason::kCancelled));
  EXPECT_TRUE(settings.running_jobs->stop(by_notice, StopReason::kCancelled));
  runner.join();
  EXPECT_EQ(stored(by_notice).status, JobStatus::kCancelled);
  EXPECT_FALSE(settings.running_jobs->find(by_notice));

  // The heartbeat reads the stored flag within one interval.
  auto second = fetch_one(kKind);
  std::thread flagged([&] { run_one_job(settings, handler_for_kind(settings.handlers, kKind), fast_policy(), *second); });
  while (!settings.running_jobs->find(by_flag)) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(store->request_job_cancel(by_flag, settings.retention));
  flagged.join();
  EXPECT_EQ(stored(by_flag).status, JobStatus::kCancelled);
  EXPECT_TRUE(stored(by_flag).cancel_requested);
}

TEST_F(RunOneJobTest, ShutdownReleasesOrInterruptsAJobThatDoesNotStop) {
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  const auto stubborn = [released](JobContext&, boost::json::value) -> RunOutcome {
    released.wait();
    return std::nullopt;
  };
  add_handler("stubborn.one", fast_policy(1), stubborn);
  add_handler("stubborn.many", fast_policy(3), stubborn);
  add_handler("polite", fast_policy(3), [](JobContext& ctx, boost::json::value) -> RunOutcome {
    wait_for_stop(ctx);
    return fail(JobError::retry("stopping"));
  });
  const std::string one = enqueue("stubborn.one");
  const std::string many = enqueue("stubborn.many");
  const std::string polite = enqueue("polite");

  for (const auto& [kind, id] : {std::pair{"stubborn.one", one}, {"stubborn.many", many}, {"polite", polite}}) {
    auto delivery = fetch_one(kind);
    std::thread runner([&, kind = std::string(kind)] {
      run_one_job(settings, handler_for_kind(settings.handlers, kind), effective_policy(settings, kind), *delivery);
    });
    while (!settings.running_jobs->find(id)) std::this_thread::sleep_for(1ms);
    settings.running_jobs->stop(id, StopReason::kShutdown);
    runner.join();
  }
  release->set_value();

  EXPECT_EQ(stored(one).status, JobStatus::kFailed);
  EXPECT_EQ(stored(one).error, failures::worker_stopped());
  EXPECT_EQ(stored(many).status, JobStatus::kQueued);
  EXPECT_EQ(stored(many).attempts, 0) << "a released attempt is given back";
  EXPECT_EQ(stored(polite).status, JobStatus::kQueued);
  EXPECT_EQ(stored(polite).attempts, 0);
  EXPECT_EQ(transport->queue_stats("polite", JobPriority::kNormal).queued, 1u) << "handed back at once";
}

TEST_F(RunOneJobTest, FinalWriteOutlastsATransientOutageButNotAPermanentError) {
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  add_handler(std::string(kKind), fast_policy(), [&gate](JobContext&, boost::json::value) -> RunOutcome {
    gate.wait();
    return std::nullopt;
  });
  const std::string id = enqueue(kKind);
  auto delivery = fetch_one(kKind);
  std::thread runner([&] { run_one_job(settings, handler_for_kind(settings.handlers, kKind), fast_policy(), *delivery); });
  while (!settings.running_jobs->find(id)) std::this_thread::sleep_for(1ms);
  store->fail_writes(store::StoreError::transient("database is locked"));
  open.set_value();
  std::this_thread::sleep_for(200ms);  // several retries against the outage
  EXPECT_EQ(settings.finishing->load(), 1u) << "shutdown can see a final write in progress";
  store->fail_writes(std::nullopt);
  runner.join();
  EXPECT_EQ(stored(id).status, JobStatus::kSucceeded);
  EXPECT_EQ(settings.finishing->load(), 0u);

  // A permanent error ends the retries (it is logged) and the delivery is still settled.
  std::promise<void> reopen;
  gate = reopen.get_future().share();
  const std::string other = enqueue(kKind);
  auto second = fetch_one(kKind);
  std::thread broken([&] { run_one_job(settings, handler_for_kind(settings.handlers, kKind), fast_policy(), *second); });
  while (!settings.running_jobs->find(other)) std::this_thread::sleep_for(1ms);
  store->fail_writes(store::StoreError::backend("database disk image is malformed"));
  reopen.set_value();
  broken.join();
  store->fail_writes(std::nullopt);
  EXPECT_EQ(stored(other).status, JobStatus::kRunning);
  EXPECT_EQ(transport->queue_stats(kKind, JobPriority::kNormal).in_flight, 0u);
}

TEST(ApplyKindDefaults, FillsOnlyMissingLimits) {
  struct Case {
    std::int64_t stored_attempts;
    std::uint32_t policy_attempts;
    std::int64_t expected;
  };
  for (const Case& c : {Case{0, 40, 25}, Case{0, 0, 1}, Case{7, 40, 7}, Case{0, 5, 5}}) {
    JobRecord r;
    r.max_attempts = c.stored_attempts;
    JobPolicy p;
    p.max_attempts = c.policy_attempts;
    apply_kind_defaults(r, p);
    EXPECT_EQ(r.max_attempts, c.expected) << c.stored_attempts << "/" << c.policy_attempts;
  }
  JobRecord r;
  JobPolicy p;
  p.timeout = std::chrono::seconds{2} + std::chrono::nanoseconds{1'999'999};
  apply_kind_defaults(r, p);
  EXPECT_EQ(r.timeout_ms, 2001u);
  r.timeout_ms = 300;
  apply_kind_defaults(r, p);
  EXPECT_EQ(r.timeout_ms, 300u);
}

}  // namespace
}  // namespace ruk::jobs::testing
