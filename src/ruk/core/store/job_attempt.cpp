#include "ruk/core/store/job_attempt.hpp"

namespace ruk::store {

bool job_owned_by(const JobRecord& stored, const std::string& attempt_token,
                  const std::optional<std::string>& run_token) {
  return stored.attempt_token == attempt_token && stored.run_token == run_token;
}

void take_attempt_lease(JobRecord& stored, const JobRecord& job) {
  stored.started_at = job.started_at;
  stored.heartbeat_at = job.heartbeat_at;
  stored.attempt_token = job.attempt_token;
  if (job.run_token && job.run_token == job.attempt_token) stored.run_token = job.run_token;
}

void take_attempt_start(JobRecord& stored, const JobRecord& job) {
  stored.status = job.status;
  stored.attempts = job.attempts;
  stored.max_attempts = job.max_attempts;
  stored.timeout_ms = job.timeout_ms;
  stored.not_before = job.not_before;
  take_attempt_lease(stored, job);
}

}  // namespace ruk::store
