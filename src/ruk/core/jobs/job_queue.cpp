#include "ruk/core/jobs/job_queue.hpp"

#include <thread>

#include <fmt/format.h>

#include "ruk/base/ids.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/jobs/job_kinds.hpp"

namespace ruk::jobs {
namespace {

using store::JobRecord;
using store::StoreError;

std::uint64_t whole_millis(std::chrono::nanoseconds d) {
  if (d <= std::chrono::nanoseconds::zero()) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

EnqueueError store_failure(StoreError error) {
  return EnqueueError{EnqueueError::Kind::kStore, error.message(), std::move(error)};
}

JobMessage message_of(const JobRecord& record) {
  return JobMessage{record.id, record.job_type, record.not_before, record.priority};
}

}  // namespace

Result<EnqueuedJob, EnqueueError> enqueue_job(const JobQueue& queue, std::string_view kind, boost::json::value payload,
                                              const EnqueueOptions& options) {
  if (!is_valid_job_kind(kind)) {
    return fail(EnqueueError{EnqueueError::Kind::kInvalidKind, fmt::format("invalid job type {}", kind), {}});
  }
  if (options.max_attempts && (*options.max_attempts < 1 || *options.max_attempts > kMaxAttemptsLimit)) {
    return fail(EnqueueError{EnqueueError::Kind::kInvalidMaxAttempts,
                             fmt::format("max_attempts must be 1-{}", kMaxAttemptsLimit), {}});
  }
  const std::string kind_text(kind);
  if (options.idempotency_key) {
    auto found = queue.store->find_job_by_key(kind_text, options.organisation_id, *options.idempotency_key);
    if (!found) return fail(store_failure(std::move(found.error())));
    if (*found) {
      auto existing = announce_existing_job(queue, **found);
      if (!existing) return fail(store_failure(std::move(existing.error())));
      return *existing;
    }
  }
  const std::optional<JobKindLimits> limits = job_kind_limits(kind);
  JobRecord record;
  record.created_at = now();
  record.id = options.id ? *options.id : new_uuid_v7_string();
  record.job_type = kind_text;
  record.organisation_id = options.organisation_id;
  record.created_by = options.created_by;
  record.resource_id = options.resource_id;
  record.status = store::JobStatus::kQueued;
  record.attempts = 0;
  record.max_attempts = options.max_attempts ? *options.max_attempts : (limits ? limits->max_attempts : 0);
  record.priority = options.priority;
  record.payload = json::write(payload);
  record.idempotency_key = options.idempotency_key;
  record.cancel_requested = false;
  record.timeout_ms = options.timeout ? whole_millis(*options.timeout) : (limits ? whole_millis(limits->timeout) : 0);
  if (options.delay) record.not_before = record.created_at.plus(*options.delay);

  // The store answers the job that stands for the request, without storing, when the key is taken or
  // the id names a job that has not finished (in the same write, so a running job is never replaced).
  auto created = queue.store->create_job(record, queue.retention);
  if (!created) return fail(store_failure(std::move(created.error())));
  if (*created) {
    auto existing = announce_existing_job(queue, **created);
    if (!existing) return fail(store_failure(std::move(existing.error())));
    return *existing;
  }
  announce_job(queue, record);
  return EnqueuedJob{record.id, record.created_at, false};
}

void announce_job(const JobQueue& queue, const JobRecord& record) {
  if (!queue.transport->publish_job(message_of(record))) return;  // stays marked unpublished
  (void)queue.store->mark_job_published(record.id);
}

Result<EnqueuedJob, StoreError> announce_existing_job(const JobQueue& queue, const std::string& id) {
  auto stored = queue.store->get_job(id);
  if (!stored) return fail(std::move(stored.error()));
  if (*stored && (*stored)->status == store::JobStatus::kQueued) announce_job(queue, **stored);
  return EnqueuedJob{id, std::nullopt, true};
}

Result<std::size_t, StoreError> republish_open_jobs(const JobQueue& queue) {
  auto open = queue.store->list_unfinished_jobs();
  if (!open) return fail(std::move(open.error()));
  for (const JobRecord& record : *open) announce_job(queue, record);
  return open->size();
}

Result<RepairReport, StoreError> repair_open_jobs(const JobQueue& queue) {
  auto open = queue.store->list_unfinished_jobs();
  if (!open) return fail(std::move(open.error()));
  RepairReport report;
  for (JobRecord& record : *open) {
    if (record.job_type == "agent.turn") {
      record.status = store::JobStatus::kFailed;
      record.error = store::JobFailure{"interrupted", "Ruk was closed before the reply finished."};
      record.finished_at = now();
      RUK_CHECK(queue.store->save_job(record, queue.retention));
      ++report.failed_turns;
      continue;
    }
    if (record.status == store::JobStatus::kRunning) {
      record.status = store::JobStatus::kQueued;
      record.started_at.reset();
      record.heartbeat_at.reset();
      record.attempt_token.reset();
      record.run_token.reset();
      RUK_CHECK(queue.store->save_job(record, queue.retention));
      ++report.requeued;
    }
    announce_job(queue, record);
    ++report.announced;
  }
  return report;
}

std::string CancelError::message() const {
  if (const auto* store_error = std::get_if<StoreError>(&cause)) return store_error->message();
  return std::get<TransportError>(cause).message;
}

Result<void, CancelError> cancel_job(const JobQueue& queue, const std::string& id) {
  if (auto flagged = queue.store->request_job_cancel(id, queue.retention); !flagged) {
    return fail(CancelError{std::move(flagged.error())});
  }
  if (auto sent = queue.transport->broadcast_cancel(id); !sent) return fail(CancelError{std::move(sent.error())});
  return {};
}

Result<std::optional<JobRecord>, StoreError> wait_for_job(const JobQueue& queue, const std::string& id,
                                                          std::chrono::nanoseconds limit,
                                                          std::chrono::nanoseconds every) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    auto stored = queue.store->get_job(id);
    if (!stored) return fail(std::move(stored.error()));
    if (*stored && store::is_terminal((*stored)->status)) return std::optional<JobRecord>(std::move(**stored));
    if (std::chrono::steady_clock::now() >= deadline) {
      (void)cancel_job(queue, id);
      return std::optional<JobRecord>{};
    }
    std::this_thread::sleep_for(every);
  }
}

Result<std::optional<std::string>, StoreError> job_id_for_key(const JobQueue& queue, const std::string& kind,
                                                              const std::optional<std::string>& organisation_id,
                                                              const std::string& key) {
  return queue.store->find_job_by_key(kind, organisation_id, key);
}

Result<std::unique_ptr<EventStream>, TransportError> follow_job_events(const JobQueue& queue, std::string_view id,
                                                                       std::uint64_t after) {
  return queue.transport->subscribe_events(id, after);
}

bool job_kind_supported(const JobQueue& queue, std::string_view kind) {
  auto answer = queue.transport->kind_has_consumer(kind);
  return answer && *answer;
}

}  // namespace ruk::jobs
