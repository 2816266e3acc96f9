// What the release gate reads: running service instances and numbered release marks.
// Value types; kept only in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

// Listed in this order.
enum class ReleaseGateService { kRukApi, kRukJobs, kRukSandbox };
RUK_STORE_ENUM_WORDS(ReleaseGateService, std::string_view("ruk-api"), std::string_view("ruk-jobs"),
                     std::string_view("ruk-sandbox"));

struct ReleaseGateInstance {
  ReleaseGateService service = ReleaseGateService::kRukApi;
  std::string instance_id;  // unique within its service
  std::string detail;       // reported with the blocker the instance causes
  Instant instant_a;        // two instants the instance reports about itself; the gate does not read them
  Instant instant_b;
  std::int32_t number = 0;  // 0 or below keeps the gate closed while the instance is live
  friend bool operator==(const ReleaseGateInstance&, const ReleaseGateInstance&) = default;
};

struct ReleaseGateMark {
  std::string name;
  Instant at;
  std::int32_t number = 0;  // the key; the first mark of a number stays
  friend bool operator==(const ReleaseGateMark&, const ReleaseGateMark&) = default;
};

}  // namespace ruk::store
