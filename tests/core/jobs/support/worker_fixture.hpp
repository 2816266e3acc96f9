// Shared set-up of the worker tests: a fast transport, the test job store, settings with short
// durations, and a handler made of lambdas.
#pragma once

#include <atomic>
#include <functional>
#include <future>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "core/jobs/support/sqlite_store.hpp"
#include "core/jobs/support/test_job_store.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/jobs/memory_job_transport.hpp"
#include "ruk/core/jobs/worker_settings.hpp"

namespace ruk::jobs::testing {

using namespace std::chrono_literals;

class LambdaHandler final : public JobHandler {
 public:
  using RunFn = std::function<RunOutcome(JobContext&, boost::json::value)>;
  LambdaHandler(JobPolicy policy, RunFn run) : policy_(policy), run_(std::move(run)) {}
  JobPolicy policy() const override { return policy_; }
  RunOutcome run(JobContext& context, boost::json::value payload) override { return run_(context, std::move(payload)); }
  void on_finished(const JobRecord& job) override {
    std::lock_guard lock(mutex_);
    finished_.push_back(job);
  }
  std::vector<JobRecord> finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
  }

 private:
  JobPolicy policy_;
  RunFn run_;
  mutable std::mutex mutex_;
  std::vector<JobRecord> finished_;
};

inline JobPolicy fast_policy(std::uint32_t max_attempts = 5, std::uint32_t concurrency = 4) {
  JobPolicy p;
  p.retry_base = 10ms;
  p.retry_max = 40ms;
  p.max_attempts = max_attempts;
  p.concurrency = concurrency;
  return p;
}

// Blocks until the job's stop fires (or the limit passes) and answers Cancelled.
inline RunOutcome wait_for_stop(JobContext& context, std::chrono::milliseconds limit = 60s) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  cv.wait_for(lock, context.stop, limit, [] { return false; });
  return fail(JobError::cancelled());
}

class WorkerTest : public ::testing::Test {
 protected:
  WorkerTest() {
    MemoryTransportSettings ts;
    ts.fetch_poll = 5ms;
    transport = std::make_shared<MemoryJobTransport>(ts);
    settings.store = store;
    settings.transport = transport;
    settings.finishing_interval = 40ms;
    settings.block_time = 20ms;
    settings.drain_time = 300ms;
    settings.grace_time = 400ms;
    settings.finishing_wait = 300ms;
    settings.advertise_interval = 50ms;
    settings.fetch_error_pause = 20ms;
    settings.on_finished_wait = 200ms;
    queue = JobQueue{store, transport, settings.retention};
  }

  std::shared_ptr<LambdaHandler> add_handler(std::string kind, JobPolicy policy, LambdaHandler::RunFn run) {
    auto handler = std::make_shared<LambdaHandler>(policy, std::move(run));
    EXPECT_TRUE(register_job_handler(settings.handlers, kind, handler));
    return handler;
  }

  std::string enqueue(std::string_view kind, EnqueueOptions options = {}, boost::json::value payload = {}) {
    auto job = enqueue_job(queue, kind, std::move(payload), options);
    EXPECT_TRUE(job.has_value()) << (job ? "" : job.error().message);
    return job ? job->id : std::string{};
  }

  std::unique_ptr<JobDelivery> fetch_one(std::string_view kind, std::chrono::milliseconds block = 2s,
                                         JobPriority priority = JobPriority::kNormal) {
    auto got = transport->fetch_deliveries(kind, priority, 1, block).value();
    if (got.empty()) return nullptr;
    return std::move(got.front());
  }

  // Collects the "job.status" events of a job, in order.
  std::vector<std::string> statuses(const std::string& id) {
    std::vector<std::string> out;
    auto stream = transport->subscribe_events(id, 0).value();
    std::stop_source stop;
    while (true) {
      auto next = std::async(std::launch::async, [&] { return stream->next(stop.get_token()); });
      if (next.wait_for(100ms) != std::future_status::ready) {
        stop.request_stop();
        next.wait();
        break;
      }
      auto item = next.get();
      if (!item || !*item) break;
      out.emplace_back((*item)->data.as_object().at("status").as_string());
    }
    return out;
  }

  JobRecord stored(const std::string& id) { return store->peek(id).value(); }

  TempSqliteStore sqlite;  // declared before the wrapper around it
  std::shared_ptr<TestJobStore> store = std::make_shared<TestJobStore>(sqlite.store()->stores().job_store);
  std::shared_ptr<MemoryJobTransport> transport;
  WorkerSettings settings;
  JobQueue queue;
};

}  // namespace ruk::jobs::testing
