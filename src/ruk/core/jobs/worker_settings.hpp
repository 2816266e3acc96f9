// The job worker's settings and shared state, built once at start and copied into every task of
// the worker. The shared members are safe from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "ruk/base/time.hpp"
#include "ruk/core/jobs/job_handler.hpp"
#include "ruk/core/jobs/running_jobs.hpp"
#include "ruk/core/store/store_time.hpp"

namespace ruk::jobs {

class JobTransport;

struct WorkerSettings {
  HandlerMap handlers;
  std::map<std::string, std::uint32_t, std::less<>> concurrency_overrides;
  std::shared_ptr<RunningJobs> running_jobs = std::make_shared<RunningJobs>();
  // Final-state writes in progress; shutdown waits longer while it is not 0.
  std::shared_ptr<std::atomic<std::uint64_t>> finishing = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<JobStore> store;
  std::shared_ptr<JobTransport> transport;
  store::Ttl retention = std::chrono::seconds{604'800};
  // Heartbeat period; a quarter of it is the step of the waits between store retries.
  std::chrono::nanoseconds finishing_interval = std::chrono::seconds{10};
  std::chrono::nanoseconds block_time = std::chrono::milliseconds{500};
  std::chrono::nanoseconds drain_time = std::chrono::seconds{25};
  std::chrono::nanoseconds stale_time = std::chrono::seconds{20};
  std::chrono::nanoseconds advertise_interval = std::chrono::seconds{30};
  std::chrono::nanoseconds grace_time = std::chrono::seconds{10};
  std::chrono::nanoseconds finishing_wait = std::chrono::seconds{30};
  std::chrono::nanoseconds fetch_error_pause = std::chrono::seconds{1};
  std::chrono::nanoseconds on_finished_wait = std::chrono::seconds{2};
  // Where record times (started, heartbeat, finished, not before) come from.
  std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
};

}  // namespace ruk::jobs
