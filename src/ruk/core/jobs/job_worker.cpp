#include "ruk/core/jobs/job_worker.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <spdlog/spdlog.h>

#include "ruk/base/runtime/timer.hpp"
#include "ruk/core/jobs/finishing.hpp"
#include "ruk/core/jobs/job_status_event.hpp"
#include "ruk/core/jobs/retry_delay.hpp"
#include "ruk/core/jobs/run_one_job.hpp"

namespace ruk::jobs {
namespace {

using std::chrono::nanoseconds;

// A counting pool of permits whose free count can be read, and whose waits can be given up.
class PermitPool : public std::enable_shared_from_this<PermitPool> {
 public:
  explicit PermitPool(std::size_t permits) : free_(permits) {}

  class Permit {
   public:
    explicit Permit(std::shared_ptr<PermitPool> pool) : pool_(std::move(pool)) {}
    Permit(Permit&&) noexcept = default;
    Permit& operator=(Permit&&) noexcept = default;
    ~Permit() {
      if (pool_) pool_->release();
    }

   private:
    std::shared_ptr<PermitPool> pool_;
  };

  [[nodiscard]] std::size_t available() const {
    std::lock_guard lock(mutex_);
    return free_;
  }
  // Blocks until a permit is free (answers it) or `stop` fires (answers none).
  [[nodiscard]] std::optional<Permit> acquire(std::stop_token stop = {}) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait(lock, stop, [&] { return free_ > 0; })) return std::nullopt;
    --free_;
    return Permit(shared_from_this());
  }

 private:
  void release() {
    {
      std::lock_guard lock(mutex_);
      ++free_;
    }
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::size_t free_;
};

// Counts the live job tasks; the drain waits for it to empty.
class JobTracker {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++live_;
  }
  void done() {
    {
      std::lock_guard lock(mutex_);
      --live_;
    }
    changed_.notify_all();
  }
  // Answers whether it emptied within the time.
  bool wait_empty_for(nanoseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return live_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t live_ = 0;
};

struct WorkerShared {
  explicit WorkerShared(WorkerSettings s) : settings(std::move(s)) {}
  WorkerSettings settings;
  JobTracker tracker;
};

std::vector<std::string> registered_kinds(const WorkerSettings& settings) {
  std::vector<std::string> kinds;
  for (const auto& [kind, handler] : settings.handlers) kinds.push_back(kind);
  return kinds;  // the map keeps them in name order
}

void spawn_job_task(const std::shared_ptr<WorkerShared>& shared, std::shared_ptr<JobHandler> handler,
                    JobPolicy policy, std::unique_ptr<JobDelivery> delivery, PermitPool::Permit permit) {
  shared->tracker.add();
  std::thread([shared, handler = std::move(handler), policy, delivery = std::move(delivery),
               permit = std::move(permit)]() mutable {
    try {
      run_one_job(shared->settings, handler, policy, *delivery);
    } catch (const std::exception& e) {
      spdlog::error("job task for {} failed: {}", delivery->message().id, e.what());
    }
    delivery.reset();
    { PermitPool::Permit released = std::move(permit); }
    shared->tracker.done();
  }).detach();
}

void consume_kind_loop(const std::shared_ptr<WorkerShared>& shared, const std::string& kind, const JobPolicy& policy,
                       std::stop_token shutdown) {
  const WorkerSettings& settings = shared->settings;
  std::shared_ptr<JobHandler> handler = handler_for_kind(settings.handlers, kind);
  if (!handler) return;
  auto permits = std::make_shared<PermitPool>(std::max<std::uint32_t>(policy.concurrency, 1));
  JobTransport& transport = *settings.transport;

  while (!shutdown.stop_requested()) {
    const std::size_t free = permits->available();
    if (free == 0) {
      if (!permits->acquire(shutdown)) return;  // the permit goes straight back
      continue;
    }
    std::vector<std::unique_ptr<JobDelivery>> deliveries;
    bool fetch_failed = false;
    auto high = transport.fetch_deliveries(kind, JobPriority::kHigh, free, nanoseconds::zero(), shutdown);
    if (high) {
      deliveries = std::move(*high);
    } else {
      fetch_failed = true;
    }
    if (!fetch_failed && deliveries.size() < free) {
      const nanoseconds block = deliveries.empty() ? settings.block_time : nanoseconds::zero();
      auto normal = transport.fetch_deliveries(kind, JobPriority::kNormal, free - deliveries.size(), block, shutdown);
      if (normal) {
        for (auto& d : *normal) deliveries.push_back(std::move(d));
      } else {
        fetch_failed = true;
      }
    }
    if (shutdown.stop_requested()) {
      // Abandoned fetch: hand back what was taken so it is not held until its visibility runs out.
      for (auto& d : deliveries) (void)d->retry_later(nanoseconds::zero());
      return;
    }
    for (auto& delivery : deliveries) {
      std::optional<PermitPool::Permit> permit = permits->acquire();
      spawn_job_task(shared, handler, policy, std::move(delivery), std::move(*permit));
    }
    if (fetch_failed && !sleep_for(settings.fetch_error_pause, shutdown)) return;
  }
}

void cancel_listener(const std::shared_ptr<WorkerShared>& shared, std::stop_token stop) {
  auto cancels = shared->settings.transport->subscribe_cancels();
  if (!cancels) return;
  while (auto id = (*cancels)->next(stop)) shared->settings.running_jobs->stop(*id, StopReason::kCancelled);
}

void advertise_kinds_loop(const std::shared_ptr<WorkerShared>& shared, std::stop_token stop) {
  const std::vector<std::string> kinds = registered_kinds(shared->settings);
  do {
    for (const std::string& kind : kinds) (void)shared->settings.transport->advertise_kind(kind);
  } while (sleep_for(shared->settings.advertise_interval, stop));
}

void exhausted_deliveries_loop(const std::shared_ptr<WorkerShared>& shared, std::stop_token stop) {
  auto stream = shared->settings.transport->exhausted_deliveries();
  if (!stream) return;
  auto permits = std::make_shared<PermitPool>(8);
  while (auto delivery = (*stream)->next(stop)) {
    auto permit = permits->acquire(stop);
    if (!permit) return;
    std::thread([shared, delivery = std::move(*delivery), permit = std::move(*permit)]() mutable {
      settle_exhausted_delivery(shared->settings, *delivery);
    }).detach();
  }
}

}  // namespace

void settle_exhausted_delivery(const WorkerSettings& settings, JobDelivery& delivery) {
  const JobMessage message = delivery.message();
  auto loaded = settings.store->get_job(message.id);
  for (std::uint32_t n = 1; !loaded && n <= 4; ++n) {
    std::this_thread::sleep_for(default_retry_delay(n));
    loaded = settings.store->get_job(message.id);
  }
  if (!loaded) {
    (void)delivery.retry_later(default_retry_delay(5));
    return;
  }
  if (!*loaded) {
    (void)delivery.ack();
    return;
  }
  JobRecord record = std::move(**loaded);
  if (!store::is_terminal(record.status)) {
    dead_letter_job(settings, delivery, record, message, failures::max_deliveries());
  } else if (record.status == JobStatus::kDead) {
    settle_dead_letter(settings, delivery, record, message);
  } else {
    (void)delivery.ack();
  }
}

JobPolicy effective_policy(const WorkerSettings& settings, std::string_view kind) {
  JobPolicy policy;
  if (auto handler = handler_for_kind(settings.handlers, kind)) policy = handler->policy();
  if (auto it = settings.concurrency_overrides.find(kind); it != settings.concurrency_overrides.end()) {
    policy.concurrency = it->second;
  }
  return policy;
}

Result<void, TransportError> job_worker_loop(WorkerSettings settings, std::stop_token shutdown) {
  auto shared = std::make_shared<WorkerShared>(std::move(settings));
  const WorkerSettings& s = shared->settings;
  const std::vector<std::string> kinds = registered_kinds(s);
  RUK_CHECK(s.transport->prepare_consumers(kinds));

  std::stop_source own_stop;
  std::vector<std::jthread> services;
  services.emplace_back([shared, token = own_stop.get_token()] { cancel_listener(shared, token); });
  services.emplace_back([shared, token = own_stop.get_token()] { advertise_kinds_loop(shared, token); });
  services.emplace_back([shared, token = own_stop.get_token()] { exhausted_deliveries_loop(shared, token); });

  std::vector<std::thread> consumers;
  for (const std::string& kind : kinds) {
    consumers.emplace_back([shared, kind, policy = effective_policy(s, kind), shutdown] {
      try {
        consume_kind_loop(shared, kind, policy, shutdown);
      } catch (const std::exception& e) {
        spdlog::error("the consume loop of {} ended: {}", kind, e.what());
      }
    });
  }

  // Wait for the shutdown, then drain.
  {
    std::mutex mutex;
    std::condition_variable_any fired;
    std::unique_lock lock(mutex);
    fired.wait(lock, shutdown, [] { return false; });
  }
  for (std::thread& consumer : consumers) consumer.join();

  if (!shared->tracker.wait_empty_for(s.drain_time)) {
    for (RunningJob& job : s.running_jobs->snapshot()) request_stop(job.handle, *job.stop_cell, StopReason::kShutdown);
    shared->tracker.wait_empty_for(s.grace_time + std::chrono::seconds{1});
  }
  if (s.finishing->load() != 0) shared->tracker.wait_empty_for(s.finishing_wait);

  own_stop.request_stop();
  for (std::jthread& service : services) service.join();
  return {};
}

}  // namespace ruk::jobs
