// The producing side of the job queue: storing a job with de-duplication and announcing it on the
// transport, announcing stored jobs again (also every open job at start), cancelling, waiting for
// a job to finish and following its events. Safe from any thread; every call is synchronous.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/jobs/job_message.hpp"
#include "ruk/core/jobs/job_transport.hpp"
#include "ruk/core/store/job_store.hpp"

namespace ruk::jobs {

struct JobQueue {
  std::shared_ptr<store::JobStore> store;
  std::shared_ptr<JobTransport> transport;
  store::Ttl retention = std::chrono::seconds{604'800};
};

struct EnqueueOptions {
  std::optional<std::string> id;
  std::optional<std::string> idempotency_key;
  std::optional<std::string> organisation_id;
  std::optional<std::string> created_by;
  std::optional<std::string> resource_id;
  std::optional<std::uint32_t> max_attempts;  // 1..25
  std::optional<std::chrono::nanoseconds> delay;
  std::optional<std::chrono::nanoseconds> timeout;
  JobPriority priority = JobPriority::kNormal;
};

struct EnqueuedJob {
  std::string id;
  std::optional<Instant> created_at;  // absent when an existing job was answered
  bool existing = false;
};

// Why an enqueue stored nothing: a refusal of the request, or the store's failure.
struct EnqueueError {
  enum class Kind : std::uint8_t { kInvalidKind, kInvalidMaxAttempts, kStore };
  Kind kind = Kind::kStore;
  std::string message;  // "invalid job type <kind>", "max_attempts must be 1-25", or the store's message
  std::optional<store::StoreError> store_error;
};

[[nodiscard]] Result<EnqueuedJob, EnqueueError> enqueue_job(const JobQueue& queue, std::string_view kind,
                                                            boost::json::value payload, const EnqueueOptions& options);

// Publishes the record's message; on success clears its unpublished marking. Never fails.
void announce_job(const JobQueue& queue, const store::JobRecord& record);

// Announces the stored job again while it is queued; answers the id as existing either way.
[[nodiscard]] Result<EnqueuedJob, store::StoreError> announce_existing_job(const JobQueue& queue,
                                                                           const std::string& id);

// For the start of the process: the transport keeps nothing across a restart, so every stored
// open job is put back on it (a running job's stale heartbeat lets the worker take it over).
// Answers how many were announced.
[[nodiscard]] Result<std::size_t, store::StoreError> republish_open_jobs(const JobQueue& queue);

struct RepairReport {
  std::size_t failed_turns = 0;  // open agent turns, which cannot resume after a restart
  std::size_t requeued = 0;      // running jobs set back to queued
  std::size_t announced = 0;     // open jobs put back on the transport
};

// The start-up repair of jobs the previous run left open: an open "agent.turn" fails with
// "interrupted" ("Ruk was closed before the reply finished."); any other running job goes back to
// queued with its start, heartbeat and tokens cleared; every remaining open job is announced, so
// none is stranded by the transport having forgotten it. Run before the worker starts.
[[nodiscard]] Result<RepairReport, store::StoreError> repair_open_jobs(const JobQueue& queue);

struct CancelError {
  std::variant<store::StoreError, TransportError> cause;
  [[nodiscard]] std::string message() const;
};

[[nodiscard]] Result<void, CancelError> cancel_job(const JobQueue& queue, const std::string& id);

// Polls until the job is finished (answers its record) or `limit` passes (requests its
// cancellation and answers none).
[[nodiscard]] Result<std::optional<store::JobRecord>, store::StoreError> wait_for_job(const JobQueue& queue,
                                                                                      const std::string& id,
                                                                                      std::chrono::nanoseconds limit,
                                                                                      std::chrono::nanoseconds every);

[[nodiscard]] Result<std::optional<std::string>, store::StoreError> job_id_for_key(
    const JobQueue& queue, const std::string& kind, const std::optional<std::string>& organisation_id,
    const std::string& key);

[[nodiscard]] Result<std::unique_ptr<EventStream>, TransportError> follow_job_events(const JobQueue& queue,
                                                                                     std::string_view id,
                                                                                     std::uint64_t after);

// Whether a worker of this process handles the kind; a failing transport counts as no.
[[nodiscard]] bool job_kind_supported(const JobQueue& queue, std::string_view kind);

}  // namespace ruk::jobs
