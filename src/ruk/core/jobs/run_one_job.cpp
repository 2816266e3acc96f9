#include "ruk/core/jobs/run_one_job.hpp"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <thread>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "ruk/base/ids.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/jobs/finishing.hpp"
#include "ruk/core/jobs/job_status_event.hpp"
#include "ruk/core/jobs/retry_delay.hpp"

namespace ruk::jobs {
namespace {

using std::chrono::nanoseconds;
using SteadyClock = std::chrono::steady_clock;

std::atomic<std::uint64_t> next_run_id{1};

void pause(nanoseconds d) {
  if (d > nanoseconds::zero()) std::this_thread::sleep_for(d);
}

// Reads a stored token up to 5 times, extending the delivery's visibility and waiting a quarter
// of the finishing interval times the repeat number between tries. None when every read failed.
template <class Read>
auto read_with_retries(const WorkerSettings& settings, JobDelivery& delivery, Read read)
    -> std::optional<typename decltype(read())::value_type> {
  for (int attempt = 1;; ++attempt) {
    auto result = read();
    if (result) return std::move(*result);
    if (attempt == 5) return std::nullopt;
    (void)delivery.extend_visibility();
    pause(settings.finishing_interval / 4 * attempt);
  }
}

// What the handler's thread hands back: its outcome, or that it crashed.
struct RunResult {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  bool crashed = false;
  RunOutcome outcome;
};

// Runs the handler on a detached thread that owns its context, its payload and the result cell,
// so a run left behind after its grace time can finish (or never finish) harmlessly.
void start_handler_thread(std::shared_ptr<JobHandler> handler, std::shared_ptr<JobContext> context,
                          boost::json::value payload, std::shared_ptr<RunResult> result) {
  std::thread([handler = std::move(handler), context = std::move(context), payload = std::move(payload),
               result = std::move(result)]() mutable {
    RunOutcome outcome;
    bool crashed = false;
    try {
      outcome = handler->run(*context, std::move(payload));
    } catch (const std::exception& e) {
      crashed = true;
      spdlog::error("job {}: the {} handler threw: {}", context->record->snapshot().id,
                    context->record->snapshot().job_type, e.what());
    } catch (...) {
      crashed = true;
      spdlog::error("job {}: the {} handler threw", context->record->snapshot().id, context->record->snapshot().job_type);
    }
    {
      std::lock_guard lock(result->mutex);
      result->done = true;
      result->crashed = crashed;
      result->outcome = std::move(outcome);
    }
    result->changed.notify_all();
  }).detach();
}

enum class Ending { kReturned, kStopped, kFinalInterrupted };

// Admits the delivery and claims and confirms its attempt in the store. Answers the running
// record, or none when the delivery was settled here (nothing to run, someone else runs it, or
// the store could not be trusted yet).
std::optional<JobRecord> admit_and_claim(const WorkerSettings& settings, const JobPolicy& policy,
                                         JobDelivery& delivery, const JobMessage& message) {
  JobStore& store = *settings.store;

  // Admission.
  auto loaded = store.get_job(message.id);
  if (!loaded) {
    (void)delivery.retry_later(default_retry_delay(delivery.delivery_count()));
    return std::nullopt;
  }
  if (!*loaded) {
    (void)delivery.ack();
    return std::nullopt;
  }
  JobRecord record = std::move(**loaded);
  apply_kind_defaults(record, policy);
  const Instant now = settings.clock->now();

  if (record.status == JobStatus::kDead) {
    settle_dead_letter(settings, delivery, record, message);
    return std::nullopt;
  }
  if (store::is_terminal(record.status)) {
    (void)delivery.ack();
    return std::nullopt;
  }
  if (record.not_before && *record.not_before > now) {
    (void)delivery.retry_later(record.not_before->since(now));
    return std::nullopt;
  }

  const std::string old_prefix = attempt_token_prefix(delivery.sequence(), record.attempts);
  const bool resuming = record.status == JobStatus::kRunning && record.attempt_token &&
                        record.attempt_token->starts_with(old_prefix) && record.run_token != record.attempt_token;
  std::optional<std::string> remembered_attempt_token;
  std::optional<std::string> remembered_run_token;
  std::int64_t old_attempts = record.attempts;
  if (resuming) {
    if (record.cancel_requested) {
      finish_and_ack(settings, delivery, record, JobStatus::kCancelled, std::nullopt, std::nullopt);
      return std::nullopt;
    }
    remembered_attempt_token = record.attempt_token;
    remembered_run_token = record.run_token;
  } else {
    if (record.status == JobStatus::kRunning) {
      const std::optional<Instant> last_sign = record.heartbeat_at ? record.heartbeat_at : record.started_at;
      if (last_sign && now.since(*last_sign) < settings.stale_time) {
        (void)delivery.ack();  // another delivery is running it
        return std::nullopt;
      }
    }
    if (record.cancel_requested) {
      finish_and_ack(settings, delivery, record, JobStatus::kCancelled, std::nullopt, std::nullopt);
      return std::nullopt;
    }
    if (record.attempts >= record.max_attempts) {
      dead_letter_job(settings, delivery, record, message, failures::no_attempts_left());
      return std::nullopt;
    }
    record.attempts += 1;
  }

  record.status = JobStatus::kRunning;
  record.started_at = now;
  record.heartbeat_at = now;
  record.not_before.reset();
  const std::string token = attempt_token_prefix(delivery.sequence(), record.attempts) + new_uuid_v4_string();
  record.attempt_token = token;
  // Claimed and confirmed in one write: the run token comes with the attempt token, so no reader
  // ever sees a claimed start that is not yet confirmed, and the run takes one commit less.
  record.run_token = token;

  // Claim the start.
  auto written = resuming ? store.update_owned_job(record, *remembered_attempt_token, remembered_run_token,
                                                   settings.retention)
                          : store.start_job_attempt(record, old_attempts, settings.retention);
  if (written && *written) {
    publish_job_status(*settings.transport, record);
    return record;
  }
  const bool write_failed = !written;
  auto stored = read_with_retries(settings, delivery, [&] { return store.get_job_attempt_token(message.id); });
  if (!(stored && *stored == token)) {
    if (write_failed || !stored) {
      (void)delivery.retry_later(default_retry_delay(delivery.delivery_count()));
    } else {
      (void)delivery.ack();  // another delivery changed the record first
    }
    return std::nullopt;
  }

  // The write went through although it reported an error: confirm the start as its own step,
  // which holds only while the attempt is still this one.
  auto bound = store.bind_job_run(record, settings.retention);
  if (!bound || !*bound) {
    auto run_token = read_with_retries(settings, delivery, [&] { return store.get_job_run_token(message.id); });
    auto attempt_token =
        run_token ? read_with_retries(settings, delivery, [&] { return store.get_job_attempt_token(message.id); })
                  : std::nullopt;
    if (!run_token || !attempt_token) {
      (void)delivery.retry_later(std::min(default_retry_delay(delivery.delivery_count()), settings.stale_time));
      return std::nullopt;
    }
    if (*run_token != token || *attempt_token != token) {
      (void)delivery.ack();
      return std::nullopt;
    }
  }
  publish_job_status(*settings.transport, record);
  return record;
}

struct Attempt {
  Ending ending = Ending::kReturned;
  bool crashed = false;
  RunOutcome outcome;
  JobRecord latest;
  std::optional<StopReason> reason;
  std::uint64_t run_id = 0;  // the run's entry in the running-jobs table
};

// Runs the handler under the time limit with the heartbeat, as one registered running job.
Attempt run_attempt(const WorkerSettings& settings, const std::shared_ptr<JobHandler>& handler, JobDelivery& delivery,
                    const JobRecord& record) {
  const auto limit = std::chrono::milliseconds{std::max<std::uint64_t>(
      std::min<std::uint64_t>(record.timeout_ms, static_cast<std::uint64_t>(INT64_MAX / 1'000'000)), 1000)};
  const auto steady_deadline = SteadyClock::now() + limit;
  std::stop_source handle;
  auto stop_cell = std::make_shared<StopCell>();
  auto cell = std::make_shared<RecordCell>(record);
  const std::uint64_t run_id = next_run_id.fetch_add(1);
  settings.running_jobs->insert(record.id, RunningJob{handle, stop_cell, run_id});

  boost::json::value payload;
  auto parsed = json::parse(record.payload);
  const bool payload_readable = parsed.has_value();
  if (payload_readable) payload = std::move(*parsed);

  auto context = std::make_shared<JobContext>(
      JobContext{settings.retention, cell, handle.get_token(), settings.transport, settings.store,
                 settings.clock->now().plus(limit), stop_cell});
  auto result = std::make_shared<RunResult>();

  Ending ending = Ending::kReturned;
  {
    JobHeartbeat heartbeat(settings, delivery, cell, handle, stop_cell);
    if (payload_readable) {
      start_handler_thread(handler, context, std::move(payload), result);
    } else {
      std::lock_guard lock(result->mutex);
      result->done = true;
      result->outcome = fail(failed_with("invalid_payload", parsed.error().message));
    }

    // Wake the wait below when the run's cancellation fires, to notice a shutdown.
    std::stop_callback wake(handle.get_token(), [&result] {
      { std::lock_guard lock(result->mutex); }
      result->changed.notify_all();
    });
    const auto shutting_down = [&] { return handle.stop_requested() && stop_cell->get() == StopReason::kShutdown; };

    std::unique_lock lock(result->mutex);
    result->changed.wait_until(lock, steady_deadline, [&] { return result->done || shutting_down(); });
    if (!result->done) {
      const bool shutdown = shutting_down();
      if (!shutdown) {
        lock.unlock();
        request_stop(handle, *stop_cell, StopReason::kTimedOut);
        lock.lock();
      }
      if (!result->changed.wait_for(lock, settings.grace_time, [&] { return result->done; })) {
        ending = (shutdown && record.max_attempts < 2) ? Ending::kFinalInterrupted : Ending::kStopped;
        spdlog::warn("job {}: the {} handler did not return in time and was left behind", record.id, record.job_type);
      }
    }
    lock.unlock();
    heartbeat.stop_and_join();
  }

  Attempt attempt;
  attempt.ending = ending;
  attempt.latest = cell->snapshot();
  attempt.reason = stop_cell->get();
  {
    std::lock_guard lock(result->mutex);
    attempt.crashed = result->crashed;
    attempt.outcome = std::move(result->outcome);
  }
  attempt.run_id = run_id;
  return attempt;
}

// Leaves the job in the state its attempt's outcome calls for, and settles the delivery.
void settle_attempt(const WorkerSettings& settings, const JobPolicy& policy, JobDelivery& delivery,
                    const JobMessage& message, Attempt& attempt) {
  JobRecord& latest = attempt.latest;
  const std::optional<StopReason> reason = attempt.reason;

  const auto stopped = [&] {
    if (reason == StopReason::kTimedOut) {
      reschedule_or_dead_letter(settings, delivery, latest, message, failures::timed_out(), policy);
    } else if (reason == StopReason::kShutdown) {
      release_job(settings, delivery, latest);
    } else {
      finish_and_ack(settings, delivery, latest, JobStatus::kCancelled, std::nullopt, std::nullopt);
    }
  };

  if (attempt.ending == Ending::kFinalInterrupted) {
    finish_and_ack(settings, delivery, latest, JobStatus::kFailed, std::nullopt, failures::worker_stopped());
  } else if (attempt.ending == Ending::kStopped) {
    stopped();
  } else {
    RunOutcome& outcome = attempt.outcome;
    if (attempt.crashed) {
      reschedule_or_dead_letter(settings, delivery, latest, message, failures::panicked(), policy);
    } else if (outcome) {
      finish_and_ack(settings, delivery, latest, JobStatus::kSucceeded, std::move(*outcome), std::nullopt);
    } else if (outcome.error().kind == JobError::Kind::kRetry) {
      if (reason == StopReason::kShutdown) {
        release_job(settings, delivery, latest);
      } else {
        reschedule_or_dead_letter(settings, delivery, latest, message,
                                  job_failure("failed", outcome.error().message), policy);
      }
    } else if (outcome.error().kind == JobError::Kind::kCancelled) {
      stopped();
    } else {
      finish_and_ack(settings, delivery, latest, JobStatus::kFailed, std::nullopt,
                     JobFailure{outcome.error().code, outcome.error().message});
    }
  }
}

}  // namespace

std::string attempt_token_prefix(std::uint64_t sequence, std::int64_t attempt) {
  return fmt::format("r:{}:{}:", sequence, attempt);
}

void run_one_job(const WorkerSettings& settings, const std::shared_ptr<JobHandler>& handler, const JobPolicy& policy,
                 JobDelivery& delivery) {
  const JobMessage message = delivery.message();
  std::optional<JobRecord> running = admit_and_claim(settings, policy, delivery, message);
  if (!running) return;
  Attempt attempt = run_attempt(settings, handler, delivery, *running);
  settle_attempt(settings, policy, delivery, message, attempt);
  settings.running_jobs->remove(running->id, attempt.run_id);
}

}  // namespace ruk::jobs
