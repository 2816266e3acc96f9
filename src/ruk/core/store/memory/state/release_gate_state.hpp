// Release-gate instances and marks in the memory store's state. Guarded by the store's lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/release_gate_records.hpp"

namespace ruk::store::memory {

struct StoredGateInstance {
  ReleaseGateInstance instance;
  Instant expires_at;
};

struct ReleaseGateState {
  std::map<std::pair<ReleaseGateService, std::string>, StoredGateInstance> instances;
  std::map<std::int32_t, ReleaseGateMark> marks;
};

}  // namespace ruk::store::memory
