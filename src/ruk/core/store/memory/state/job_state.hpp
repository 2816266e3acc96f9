// Jobs, their de-duplication keys and the unpublished set in the memory store's state.
// Guarded by the store's mutex.
#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "ruk/core/store/records/job_record.hpp"

namespace ruk::store::memory {

struct JobState {
  std::map<std::string, JobRecord> jobs;
  // (job type, organisation id or "", idempotency key) -> job id
  std::map<std::tuple<std::string, std::string, std::string>, std::string> keys;
  std::set<std::string> unpublished;
};

}  // namespace ruk::store::memory
