// Job statuses by name, the worker's fixed failures and the "job.status" event that announces
// each change of a job's status on the transport, under the job's id. Safe from any thread.
#pragma once

#include <string_view>

#include <boost/json/value.hpp>

#include "ruk/core/jobs/job_failure.hpp"
#include "ruk/core/store/records/job_record.hpp"

namespace ruk::jobs {

class JobTransport;

inline constexpr std::string_view kJobStatusEvent = "job.status";

[[nodiscard]] std::string_view job_status_name(store::JobStatus status);

[[nodiscard]] inline JobFailure job_failure(std::string_view code, std::string_view message) {
  return JobFailure{std::string(code), std::string(message)};
}

// The worker's own failures.
namespace failures {
inline JobFailure panicked() { return job_failure("panicked", "the job handler panicked"); }
inline JobFailure timed_out() { return job_failure("timeout", "the run exceeded its timeout"); }
inline JobFailure no_attempts_left() {
  return job_failure("interrupted", "the run was interrupted and has no attempts left");
}
inline JobFailure worker_stopped() { return job_failure("interrupted", "the worker stopped before the run ended"); }
inline JobFailure max_deliveries() { return job_failure("max_deliveries", "the job queue stopped delivering the job"); }
inline JobFailure dead() { return job_failure("dead", "the job was dead-lettered"); }
}  // namespace failures

// {"status": name, "attempts": n, "error": {"code", "message"} or null}
[[nodiscard]] boost::json::value job_status_data(const store::JobRecord& record);

// Publishes the record's status event; the result is a notice only and is dropped.
void publish_job_status(JobTransport& transport, const store::JobRecord& record);

}  // namespace ruk::jobs
