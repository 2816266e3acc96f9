// The announcement of a stored job that travels through the job transport, and its priority.
// Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/job_record.hpp"

namespace ruk::jobs {

using store::JobPriority;  // kNormal, kHigh

struct JobMessage {
  std::string id;
  std::string job_type;
  std::optional<Instant> not_before;  // carried for the worker; the transport never reads it
  JobPriority priority = JobPriority::kNormal;
  friend bool operator==(const JobMessage&, const JobMessage&) = default;
};

}  // namespace ruk::jobs
