// The job worker: per-kind consume loops that fetch deliveries (high priority first) while the
// kind has free permits and run each as a job task, the cancel listener, the kind advertiser and
// the settler of exhausted deliveries, and the drain on shutdown.
// job_worker_loop blocks its calling thread until the shutdown token fires and the drain is done.
#pragma once

#include <stop_token>

#include "ruk/base/result.hpp"
#include "ruk/core/jobs/job_transport.hpp"
#include "ruk/core/jobs/worker_settings.hpp"

namespace ruk::jobs {

// Fails only when the transport refuses `prepare_consumers`, before anything starts.
[[nodiscard]] Result<void, TransportError> job_worker_loop(WorkerSettings settings, std::stop_token shutdown);

// Settles a delivery the transport gave up delivering: dead-letters the job when it is still open
// ("max_deliveries"), publishes a dead job's letter again, and acknowledges anything else.
void settle_exhausted_delivery(const WorkerSettings& settings, JobDelivery& delivery);

// The policy the worker runs a kind with: its handler's (the defaults without one), with the
// concurrency override applied.
[[nodiscard]] JobPolicy effective_policy(const WorkerSettings& settings, std::string_view kind);

}  // namespace ruk::jobs
