// One delivery of one job from the transport to a settled outcome: admission, the claim of the
// attempt in the store (attempt and run tokens keep two deliveries from running a job at once),
// the handler's run under the time limit with crash capture, and the finishing step.
// Blocks the calling job-task thread until the delivery is settled.
#pragma once

#include <memory>

#include "ruk/core/jobs/job_handler.hpp"
#include "ruk/core/jobs/job_transport.hpp"
#include "ruk/core/jobs/worker_settings.hpp"

namespace ruk::jobs {

void run_one_job(const WorkerSettings& settings, const std::shared_ptr<JobHandler>& handler, const JobPolicy& policy,
                 JobDelivery& delivery);

// "r:<sequence>:<attempt>:" - the part of an attempt token before its random UUID.
[[nodiscard]] std::string attempt_token_prefix(std::uint64_t sequence, std::int64_t attempt);

}  // namespace ruk::jobs
