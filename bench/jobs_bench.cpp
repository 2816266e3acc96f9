// The job queue's hot path with the SQLite job store: enqueue through the in-process transport to
// the handler's start, and no-op jobs per second through the whole worker (claim, run, final
// write, acknowledgement).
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

}  // namespace
