// Leaving a job in a well-defined state after a run: final states, retries with back-off,
// dead letters, released attempts, the store writes behind them with their retries, and the
// heartbeat that keeps a running job's record and delivery alive. Every operation handles store
// and transport failures itself. Called from job-task threads; holds no lock across a call out.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

#include <boost/json/value.hpp>

#include "ruk/core/jobs/job_handler.hpp"
#include "ruk/core/jobs/job_transport.hpp"
#include "ruk/core/jobs/stop_reason.hpp"
#include "ruk/core/jobs/worker_settings.hpp"

namespace ruk::jobs {

// Fills limits the record was stored without from the kind's policy (attempts kept to 1..25).
void apply_kind_defaults(JobRecord& record, const JobPolicy& policy);

// Up to 5 tries, extending the delivery's visibility between them. Answers whether it was saved.
bool save_job_with_retries(const WorkerSettings& settings, JobDelivery& delivery, const JobRecord& record);

// Stores a final state. The write is retried for as long as the store reports a transient failure;
// a permanent failure is logged and ends the tries. Then publishes the status (when saved) and
// calls the handler's `on_finished`, waiting at most `on_finished_wait` for it.
void finish_job(const WorkerSettings& settings, JobDelivery& delivery, JobRecord& record, JobStatus status,
                std::optional<boost::json::value> result, std::optional<JobFailure> failure);
void finish_and_ack(const WorkerSettings& settings, JobDelivery& delivery, JobRecord& record, JobStatus status,
                    std::optional<boost::json::value> result, std::optional<JobFailure> failure);
void dead_letter_job(const WorkerSettings& settings, JobDelivery& delivery, JobRecord& record,
                     const JobMessage& message, JobFailure failure);
void settle_dead_letter(const WorkerSettings& settings, JobDelivery& delivery, const JobRecord& record,
                        const JobMessage& message);
void reschedule_or_dead_letter(const WorkerSettings& settings, JobDelivery& delivery, JobRecord& record,
                               const JobMessage& message, JobFailure failure, const JobPolicy& policy);
// Back to queued without counting the attempt (the worker stopped the run).
void release_job(const WorkerSettings& settings, JobDelivery& delivery, JobRecord& record);

// The heartbeat of one run: at once and then every finishing interval it extends the delivery's
// visibility and stops the run when the stored job asks to be cancelled; from the second round on
// it also stamps and saves the record (the claim stored the first beat). `stop_and_join` must return before the run's final write, so a late heartbeat can
// never overwrite a final status.
class JobHeartbeat {
 public:
  JobHeartbeat(const WorkerSettings& settings, JobDelivery& delivery, std::shared_ptr<RecordCell> record,
               std::stop_source run_handle, std::shared_ptr<StopCell> stop_cell);
  ~JobHeartbeat() { stop_and_join(); }
  JobHeartbeat(const JobHeartbeat&) = delete;
  JobHeartbeat& operator=(const JobHeartbeat&) = delete;

  void stop_and_join();

 private:
  std::jthread thread_;
};

}  // namespace ruk::jobs
