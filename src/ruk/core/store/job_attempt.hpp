// The record rules of a job attempt shared by both stores: which attempt owns a stored job, and
// which fields starting or renewing an attempt copies onto it. Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>

#include "ruk/core/store/records/job_record.hpp"

namespace ruk::store {

// True while `stored` is held by the attempt `attempt_token` on the run `run_token`.
[[nodiscard]] bool job_owned_by(const JobRecord& stored, const std::string& attempt_token,
                                const std::optional<std::string>& run_token);

// Copies the lease of a renewed attempt: its start, heartbeat and attempt token, and its run
// token when the attempt comes already confirmed (run token equal to its attempt token).
void take_attempt_lease(JobRecord& stored, const JobRecord& job);

// Copies what starting an attempt changes: status, attempt counts, time limit, not-before and lease.
void take_attempt_start(JobRecord& stored, const JobRecord& job);

}  // namespace ruk::store
