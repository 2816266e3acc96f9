#include "ruk/core/jobs/job_worker.hpp"

#include <map>
#include <thread>

#include "core/jobs/support/worker_fixture.hpp"
#include "ruk/core/jobs/job_status_event.hpp"

namespace ruk::jobs::testing {
namespace {

// Counts how many runs are inside a handler at once and lets the test release them.
class Gate {
 public:
  RunOutcome enter(JobContext& ctx) {
    std::unique_lock lock(mutex_);
    ++inside_;
    peak_ = std::max(peak_, inside_);
    ++entered_;
    changed_.notify_all();
    changed_.wait(lock, ctx.stop, [&] { return open_; });
    --inside_;
    return std::nullopt;
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool wait_entered(int n, std::chrono::milliseconds limit = 30s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return entered_ >= n; });
  }
  int peak() {
    std::lock_guard lock(mutex_);
    return peak_;
  }
  int entered() {
    std::lock_guard lock(mutex_);
    return entered_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  int inside_ = 0;
  int peak_ = 0;
  int entered_ = 0;
  bool open_ = false;
};

class JobWorkerTest : public WorkerTest {
 protected:
  ~JobWorkerTest() override { stop_worker(); }

  void start_worker() {
    worker_ = std::thread([this] { result_ = job_worker_loop(settings, shutdown_.get_token()); });
  }
  void stop_worker() {
    if (!worker_.joinable()) return;
    shutdown_.request_stop();
    worker_.join();
  }
  bool wait_status(const std::string& id, JobStatus status, std::chrono::milliseconds limit = 30s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (auto job = store->peek(id); job && job->status == status) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }

  std::stop_source shutdown_;
  std::thread worker_;
  Result<void, TransportError> result_;
};

TEST_F(JobWorkerTest, KindConcurrencyLimitsRunningJobsWhileOtherKindsRun) {
  Gate busy;
  add_handler("busy.kind", fast_policy(5, 2), [&](JobContext& ctx, boost::json::value) { return busy.enter(ctx); });
  add_handler("other.kind", fast_policy(), [](JobContext&, boost::json::value) -> RunOutcome { return std::nullopt; });
  std::vector<std::string> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(enqueue("busy.kind"));
  start_worker();

  ASSERT_TRUE(busy.wait_entered(2));
  const std::string other = enqueue("other.kind");
  EXPECT_TRUE(wait_status(other, JobStatus::kSucceeded)) << "a full kind does not hold others";
  EXPECT_EQ(busy.entered(), 2);
  EXPECT_EQ(transport->queue_stats("busy.kind", JobPriority::kNormal).queued, 3u)
      << "a full kind fetches nothing more";

  busy.open();
  for (const std::string& id : ids) EXPECT_TRUE(wait_status(id, JobStatus::kSucceeded));
  EXPECT_EQ(busy.peak(), 2);
  EXPECT_TRUE(transport->kind_has_consumer("busy.kind").value());
  stop_worker();
  EXPECT_TRUE(result_);
}

TEST_F(JobWorkerTest, HighPriorityFirstAndZeroConcurrencyRunsOneAtATime) {
  std::mutex mutex;
  std::vector<std::string> order;
  add_handler("ordered.kind", fast_policy(5, 4), [&](JobContext& ctx, boost::json::value) -> RunOutcome {
    std::lock_guard lock(mutex);
    order.push_back(ctx.record->snapshot().id);
    return std::nullopt;
  });
  settings.concurrency_overrides["ordered.kind"] = 0;
  EnqueueOptions high;
  high.priority = JobPriority::kHigh;
  const std::string n1 = enqueue("ordered.kind");
  const std::string n2 = enqueue("ordered.kind");
  const std::string h = enqueue("ordered.kind", high);
  start_worker();
  for (const std::string& id : {n1, n2, h}) ASSERT_TRUE(wait_status(id, JobStatus::kSucceeded));
  std::lock_guard lock(mutex);
  EXPECT_EQ(order, (std::vector<std::string>{h, n1, n2}));
}

TEST_F(JobWorkerTest, FailingJobRunsOncePerAttemptWithBackOffThenDeadLetters) {
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> runs;
  add_handler("flaky.kind", fast_policy(), [&](JobContext&, boost::json::value) -> RunOutcome {
    std::lock_guard lock(mutex);
    runs.push_back(std::chrono::steady_clock::now());
    return fail(JobError::retry("still broken"));
  });
  EnqueueOptions options;
  options.max_attempts = 3;
  start_worker();
  const std::string id = enqueue("flaky.kind", options);
  ASSERT_TRUE(wait_status(id, JobStatus::kDead));
  std::lock_guard lock(mutex);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_GE(runs[1] - runs[0], 10ms);  // retry_base of the policy
  EXPECT_GE(runs[2] - runs[1], 20ms);  // doubled
  EXPECT_EQ(stored(id).attempts, 3);
  // The dead letter follows the stored final state.
  for (int i = 0; i < 1000 && transport->dead_letters().empty(); ++i) std::this_thread::sleep_for(2ms);
  ASSERT_EQ(transport->dead_letters().size(), 1u);
  EXPECT_EQ(transport->dead_letters()[0].second, job_failure("failed", "still broken"));
}

// Guards against a long run being handed out again while it is still running.
TEST_F(JobWorkerTest, HeartbeatKeepsALongRunInvisibleToOtherFetches) {
  MemoryTransportSettings short_visibility;
  short_visibility.visibility_timeout = 500ms;
  short_visibility.fetch_poll = 5ms;
  transport = std::make_shared<MemoryJobTransport>(short_visibility);
  settings.transport = transport;
  queue.transport = transport;
  std::atomic<int> runs{0};
  QueueStats while_running;
  // One at a time, so the kind's loop does not fetch while the job runs: an expired delivery would
  // show as queued again.
  add_handler("long.kind", fast_policy(5, 1), [&](JobContext&, boost::json::value) -> RunOutcome {
    ++runs;
    std::this_thread::sleep_for(1500ms);  // three visibility time-outs
    while_running = transport->queue_stats("long.kind", JobPriority::kNormal);
    return std::nullopt;
  });
  start_worker();
  const std::string id = enqueue("long.kind");
  ASSERT_TRUE(wait_status(id, JobStatus::kSucceeded));
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(while_running.in_flight, 1u);
  EXPECT_EQ(while_running.queued, 0u);
  EXPECT_EQ(stored(id).attempts, 1);
}

TEST_F(JobWorkerTest, CancelNoticeStopsARunningJob) {
  add_handler("long.kind", fast_policy(), [](JobContext& ctx, boost::json::value) { return wait_for_stop(ctx); });
  start_worker();
  const std::string id = enqueue("long.kind");
  ASSERT_TRUE(wait_status(id, JobStatus::kRunning));
  while (!settings.running_jobs->find(id)) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(cancel_job(queue, id));
  EXPECT_TRUE(wait_status(id, JobStatus::kCancelled));
}

// Guards against shutdown hanging on a job that never returns.
TEST_F(JobWorkerTest, ShutdownDrainsThenStopsAndAbandonsStubbornJobs) {
  Gate polite;
  auto stubborn_release = std::make_shared<std::promise<void>>();
  std::shared_future<void> stubborn_gate = stubborn_release->get_future().share();
  add_handler("polite.kind", fast_policy(), [&](JobContext& ctx, boost::json::value) -> RunOutcome {
    polite.enter(ctx);
    return fail(JobError::cancelled());
  });
  add_handler("stubborn.kind", fast_policy(3), [stubborn_gate](JobContext&, boost::json::value) -> RunOutcome {
    stubborn_gate.wait();
    return std::nullopt;
  });
  const std::string p = enqueue("polite.kind");
  const std::string s = enqueue("stubborn.kind");
  start_worker();
  ASSERT_TRUE(wait_status(p, JobStatus::kRunning));
  ASSERT_TRUE(wait_status(s, JobStatus::kRunning));

  const auto start = std::chrono::steady_clock::now();
  stop_worker();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, settings.drain_time);
  // A hang detector, not a speed check: a loaded machine may be slow, but never by this much.
  EXPECT_LT(took, settings.drain_time + settings.grace_time + settings.finishing_wait + 10s);
  EXPECT_TRUE(result_);
  // Both were stopped with the reason shutdown: their attempts are given back. The worker's waits
  // are bounded, so on a loaded machine the last of these writes may land just after it returns.
  EXPECT_TRUE(wait_status(p, JobStatus::kQueued));
  EXPECT_EQ(stored(p).attempts, 0);
  EXPECT_TRUE(wait_status(s, JobStatus::kQueued));
  EXPECT_EQ(stored(s).attempts, 0);
  stubborn_release->set_value();
}

TEST_F(JobWorkerTest, FailingFetchesPauseAndShutdownStillEndsTheWorker) {
  add_handler("any.kind", fast_policy(), [](JobContext&, boost::json::value) -> RunOutcome { return std::nullopt; });
  settings.fetch_error_pause = 10s;
  start_worker();
  transport->shut_down();  // every fetch now fails
  std::this_thread::sleep_for(50ms);
  const auto start = std::chrono::steady_clock::now();
  stop_worker();
  EXPECT_LT(std::chrono::steady_clock::now() - start, settings.fetch_error_pause) << "the pause gives way to the shutdown";
  EXPECT_TRUE(result_);
}

TEST_F(JobWorkerTest, JobsFinishBeforeShutdownWithoutWaitingForTheDrain) {
  // Long enough that slow synchronous disk writes under a loaded machine never reach it, so only
  // a shutdown that really waits out the drain fails.
  settings.drain_time = 20s;
  add_handler("quick.kind", fast_policy(), [](JobContext&, boost::json::value) -> RunOutcome { return std::nullopt; });
  start_worker();
  const std::string id = enqueue("quick.kind");
  ASSERT_TRUE(wait_status(id, JobStatus::kSucceeded));
  const auto start = std::chrono::steady_clock::now();
  stop_worker();
  EXPECT_LT(std::chrono::steady_clock::now() - start, settings.drain_time);
}

// Guards against a job running twice at once when deliveries come back while it runs, and
// against lost jobs under cancellations and a shutdown racing the runs.
TEST_F(JobWorkerTest, StressNoJobRunsTwiceAtOnceAndEveryJobEndsSettled) {
  MemoryTransportSettings short_visibility;
  short_visibility.visibility_timeout = 30ms;  // shorter than some runs: redeliveries happen
  short_visibility.fetch_poll = 2ms;
  transport = std::make_shared<MemoryJobTransport>(short_visibility);
  settings.transport = transport;
  queue.transport = transport;
  settings.finishing_interval = 200ms;  // heartbeats too slow to keep every delivery hidden

  std::mutex mutex;
  std::map<std::string, int> running_now;
  std::atomic<int> overlaps{0};
  const auto body = [&](JobContext& ctx, boost::json::value payload) -> RunOutcome {
    const std::string id = ctx.record->snapshot().id;
    {
      std::lock_guard lock(mutex);
      if (++running_now[id] > 1) ++overlaps;
    }
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock wait_lock(m);
    cv.wait_for(wait_lock, ctx.stop, std::chrono::milliseconds(payload.as_int64()), [] { return false; });
    {
      std::lock_guard lock(mutex);
      --running_now[id];
    }
    if (ctx.stop.stop_requested()) return fail(JobError::cancelled());
    return std::nullopt;
  };
  for (const char* kind : {"a.kind", "b.kind", "c.kind"}) add_handler(kind, fast_policy(5, 3), body);
  start_worker();

  std::vector<std::string> ids;
  for (int i = 0; i < 45; ++i) {
    const char* kind = i % 3 == 0 ? "a.kind" : i % 3 == 1 ? "b.kind" : "c.kind";
    ids.push_back(enqueue(kind, {}, boost::json::value(5 + (i * 7) % 60)));
    if (i % 10 == 9) {
      ASSERT_TRUE(cancel_job(queue, ids[static_cast<std::size_t>(i - 4)]));
    }
  }
  for (const std::string& id : ids) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until && !store::is_terminal(stored(id).status)) {
      std::this_thread::sleep_for(2ms);
    }
  }
  stop_worker();
  EXPECT_EQ(overlaps.load(), 0);
  for (const std::string& id : ids) {
    const JobRecord job = stored(id);
    EXPECT_TRUE(job.status == JobStatus::kSucceeded || job.status == JobStatus::kCancelled)
        << id << " ended " << job_status_name(job.status);
    EXPECT_GE(job.attempts, 0);
  }
}

}  // namespace
}  // namespace ruk::jobs::testing
