// One version at a point where a conversation was branched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"

namespace ruk::store {

struct ForkRecord {
  std::int64_t fork_seq = 0;
  std::int32_t variant = 0;
  bool active = false;
  std::optional<std::string> tail;  // a ForkTail as JSON text; opaque to the store
  Instant created_at;
  friend bool operator==(const ForkRecord&, const ForkRecord&) = default;
};
RUK_DESCRIBE_RECORD(ForkRecord, fork_seq, variant, active, tail, created_at);

}  // namespace ruk::store
