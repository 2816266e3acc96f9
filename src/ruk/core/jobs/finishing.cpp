#include "ruk/core/jobs/finishing.hpp"

#include <algorithm>
#include <future>

#include <spdlog/spdlog.h>

#include "ruk/base/json.hpp"
#include "ruk/base/runtime/timer.hpp"
#include "ruk/core/jobs/job_kinds.hpp"
#include "ruk/core/jobs/job_status_event.hpp"
#include "ruk/core/jobs/retry_delay.hpp"

namespace ruk::jobs {
namespace {

using std::chrono::nanoseconds;

void pause(nanoseconds d) {
  if (d > nanoseconds::zero()) std::this_thread::sleep_for(d);
}

void call_on_finished(const WorkerSettings& settings, const JobRecord& record) {
  std::shared_ptr<JobHandler> handler = handler_for_kind(settings.handlers, record.job_type);
  if (!handler) return;
  // The hook runs on its own thread with its own copies, so it can be left behind after the wait.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([handler, record, done] {
    try {
      handler->on_finished(record);
    } catch (const std::exception& e) {
      spdlog::warn("job {}: on_finished of {} threw: {}", record.id, record.job_type, e.what());
    } catch (...) {
      spdlog::warn("job {}: on_finished of {} threw", record.id, record.job_type);
    }
    done->set_value();
  }).detach();
  (void)finished.wait_for(settings.on_finished_wait);
}

}  // namespace

void apply_kind_defaults(JobRecord& record, const JobPolicy& policy) {
  if (record.max_attempts == 0) {
    record.max_attempts = std::clamp<std::int64_t>(policy.max_attempts, 1, kMaxAttemptsLimit);
  }
  if (record.timeout_ms == 0) {
    record.timeout_ms = static_cast<std::uint64_t>(
        std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(policy.timeout).count(), 0));
  }
}

bool save_job_with_retries(const WorkerSettings& settings, JobDelivery& delivery, const JobRecord& record) {
  nanoseconds wait = settings.finishing_interval / 4;
  for (int attempt = 1;; ++attempt) {
    auto saved = settings.store->save_job(record, settings.retention);
    if (saved) return true;
    if (attempt == 5) {
      spdlog::warn("job {}: could not save after {} tries: {}", record.id, attempt, saved.error().message());
      return false;
    }
    (void)delivery.extend_visibility();
    pause(wait);
    wait *= 2;
  }
}

void finish_job(const WorkerSettings& settings, JobDelivery& delivery, JobRecord& record, JobStatus status,
                std::optional<boost::json::value> result, std::optional<JobFailure> failure) {
  record.status = status;
  record.result.reset();
  if (result && !result->is_null()) record.result = json::write(*result);
  record.error = std::move(failure);
  record.finished_at = settings.clock->now();

  settings.finishing->fetch_add(1);
  bool saved = false;
  nanoseconds wait = settings.finishing_interval / 4;
  while (true) {
    auto written = settings.store->save_job(record, settings.retention);
    if (written) {
      saved = true;
      break;
    }
    if (!written.error().is_transient()) {
      spdlog::error("job {}: the final state {} could not be stored: {}", record.id, job_status_name(status),
                    written.error().message());
      break;
    }
    (void)delivery.extend_visibility();
    pause(wait);
    wait = std::min(wait * 2, settings.finishing_interval);
  }
  settings.finishing->fetch_sub(1);

  if (saved) publish_job_status(*settings.transport, record);
  call_on_finished(settings, record);
}

void finish_and_ack(const WorkerSettings& settings, JobDelivery& delivery, JobRecord& record, JobStatus status,
                    std::optional<boost::json::value> result, std::optional<JobFailure> failure) {
  finish_job(settings, delivery, record, status, std::move(result), std::move(failure));
  (void)delivery.ack();
}

void dead_letter_job(const WorkerSettings& settings, JobDelivery& delivery, JobRecord& record,
                     const JobMessage& message, JobFailure failure) {
  finish_job(settings, delivery, record, JobStatus::kDead, std::nullopt, std::move(failure));
  settle_dead_letter(settings, delivery, record, message);
}

void settle_dead_letter(const WorkerSettings& settings, JobDelivery& delivery, const JobRecord& record,
                        const JobMessage& message) {
  const JobFailure failure = record.error.value_or(failures::dead());
  if (settings.transport->publish_dead_letter(message, failure)) {
    (void)delivery.ack();
  } else {
    (void)delivery.retry_later(default_retry_delay(delivery.delivery_count()));
  }
}

void reschedule_or_dead_letter(const WorkerSettings& settings, JobDelivery& delivery, JobRecord& record,
                               const JobMessage& message, JobFailure failure, const JobPolicy& policy) {
  if (record.attempts >= record.max_attempts) {
    dead_letter_job(settings, delivery, record, message, std::move(failure));
    return;
  }
  const auto attempts = static_cast<std::uint32_t>(std::clamp<std::int64_t>(record.attempts, 0, UINT32_MAX));
  const nanoseconds delay = retry_delay(policy.retry_base, policy.retry_max, attempts, random_fraction());
  record.status = JobStatus::kQueued;
  record.error = std::move(failure);
  record.not_before = settings.clock->now().plus(delay);  // saturates, never wraps
  if (save_job_with_retries(settings, delivery, record)) {
    publish_job_status(*settings.transport, record);
    (void)delivery.retry_later(delay);
  } else {
    // The stored state is still the running attempt; its heartbeat goes stale within the stale time.
    (void)delivery.retry_later(std::min(delay, settings.stale_time));
  }
}

void release_job(const WorkerSettings& settings, JobDelivery& delivery, JobRecord& record) {
  record.status = JobStatus::kQueued;
  record.attempts = record.attempts <= 1 ? 0 : record.attempts - 1;
  if (save_job_with_retries(settings, delivery, record)) publish_job_status(*settings.transport, record);
  (void)delivery.retry_later(nanoseconds::zero());
}

JobHeartbeat::JobHeartbeat(const WorkerSettings& settings, JobDelivery& delivery, std::shared_ptr<RecordCell> record,
                           std::stop_source run_handle, std::shared_ptr<StopCell> stop_cell)
    : thread_([&settings, &delivery, record = std::move(record), run_handle = std::move(run_handle),
               stop_cell = std::move(stop_cell)](std::stop_token stop) mutable {
        // The claim that started the run stored its first beat a moment ago: the first round
        // only extends the delivery and looks for a cancellation, and saves begin one interval on.
        for (bool first = true; !stop.stop_requested(); first = false) {
          (void)delivery.extend_visibility();
          JobRecord copy;
          record->update([&](JobRecord& r) {
            if (!first) r.heartbeat_at = settings.clock->now();
            copy = r;
          });
          if (!first) (void)settings.store->save_job(copy, settings.retention);
          if (auto stored = settings.store->get_job(copy.id); stored && *stored && (*stored)->cancel_requested) {
            request_stop(run_handle, *stop_cell, StopReason::kCancelled);
          }
          if (!sleep_for(settings.finishing_interval, stop)) break;
        }
      }) {}

void JobHeartbeat::stop_and_join() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

}  // namespace ruk::jobs
