// The job queue's hot path with the SQLite job store: enqueue through the in-process transport to
// the handler's start, no-op jobs per second through the whole worker (claim, run, final write,
// acknowledgement), and the commits of one job's life as the store sees them.
//
// Every write is a synced transaction, so commits are what a job costs. A job's life used to take
// six: stored (with its key and unpublished marking); marking cleared once announced; attempt
// claimed; claim confirmed (run token); first heartbeat; final state. The claim, its confirmation
// and the first heartbeat are written by one thread within microseconds, with nothing to observe
// between them, and now share one transaction: four commits. The announcement has to come between
// the first two (a worker must never receive a job it cannot read), and the final state is its own.
// BM_OneJobsCommits writes both sequences in one run (on the shared development machine 2.6 ms
// against 1.5 ms per job); through the whole worker, back to back on that machine under load
// (median of five runs each), enqueue-to-start went from 3.4 to 3.0 ms and no-op jobs from 270 to
// 350 a second.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "core/jobs/support/sqlite_store.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/jobs/job_worker.hpp"
#include "ruk/core/jobs/memory_job_transport.hpp"

namespace {

using namespace ruk::jobs;

class SignallingHandler final : public JobHandler {
 public:
  JobPolicy policy() const override {
    JobPolicy p;
    p.concurrency = 16;
    return p;
  }
  RunOutcome run(JobContext&, boost::json::value) override {
    {
      std::lock_guard lock(mutex);
      ++started;
    }
    changed.notify_all();
    return std::optional<boost::json::value>{};
  }
  void on_finished(const JobRecord&) override {
    {
      std::lock_guard lock(mutex);
      ++finished;
    }
    changed.notify_all();
  }
  void wait_started(std::uint64_t n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return started >= n; });
  }
  void wait_finished(std::uint64_t n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return finished >= n; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t started = 0;
  std::uint64_t finished = 0;
};

struct Rig {
  Rig() {
    WorkerSettings settings;
    settings.store = store;
    settings.transport = transport;
    (void)register_job_handler(settings.handlers, "bench.noop", handler);
    worker = std::thread([settings, token = shutdown.get_token()] { (void)job_worker_loop(settings, token); });
  }
  ~Rig() {
    shutdown.request_stop();
    worker.join();
  }
  testing::TempSqliteStore sqlite;
  std::shared_ptr<ruk::store::JobStore> store = sqlite.store()->stores().job_store;
  std::shared_ptr<MemoryJobTransport> transport = std::make_shared<MemoryJobTransport>();
  std::shared_ptr<SignallingHandler> handler = std::make_shared<SignallingHandler>();
  JobQueue queue{store, transport};
  std::stop_source shutdown;
  std::thread worker;
};

void BM_EnqueueToStart(benchmark::State& state) {
  Rig rig;
  std::uint64_t n = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    (void)enqueue_job(rig.queue, "bench.noop", nullptr, {});
    rig.handler->wait_started(++n);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_EnqueueToStart)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_NoopJobsPerSecond(benchmark::State& state) {
  Rig rig;
  const auto batch = static_cast<std::uint64_t>(state.range(0));
  std::uint64_t total = 0;
  for (auto _ : state) {
    for (std::uint64_t i = 0; i < batch; ++i) (void)enqueue_job(rig.queue, "bench.noop", nullptr, {});
    total += batch;
    rig.handler->wait_finished(total);  // each final state is stored before its on_finished
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(total));
}
BENCHMARK(BM_NoopJobsPerSecond)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

// One job's life against the store alone: the six commits the worker used to make (shared = 0)
// and the four it makes now (shared = 1), with the same records stored at the end.
void BM_OneJobsCommits(benchmark::State& state) {
  const bool shared = state.range(0) == 1;
  testing::TempSqliteStore sqlite;
  const std::shared_ptr<ruk::store::JobStore> store = sqlite.store()->stores().job_store;
  const auto retention = std::chrono::hours(24 * 7);
  std::uint64_t n = 0;
  for (auto _ : state) {
    ruk::store::JobRecord job;
    job.id = "job-" + std::to_string(++n);
    job.job_type = "bench.noop";
    job.created_at = ruk::now();
    (void)store->create_job(job, retention);
    (void)store->mark_job_published(job.id);
    job.status = ruk::store::JobStatus::kRunning;
    job.attempts = 1;
    job.started_at = job.heartbeat_at = ruk::now();
    job.attempt_token = "r:" + std::to_string(n) + ":1:token";
    if (shared) {
      job.run_token = job.attempt_token;
      (void)store->start_job_attempt(job, 0, retention);
    } else {
      (void)store->start_job_attempt(job, 0, retention);
      (void)store->bind_job_run(job, retention);
      job.run_token = job.attempt_token;
      job.heartbeat_at = ruk::now();
      (void)store->save_job(job, retention);
    }
    job.status = ruk::store::JobStatus::kSucceeded;
    job.finished_at = ruk::now();
    (void)store->save_job(job, retention);
  }
  state.counters["commits_per_job"] = shared ? 4 : 6;
  state.SetItemsProcessed(static_cast<std::int64_t>(n));
}
BENCHMARK(BM_OneJobsCommits)->ArgName("shared")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
