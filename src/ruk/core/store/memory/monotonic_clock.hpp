// A Clock over the steady clock: its instants only order and measure spans, they are not dates.
// Safe from any thread.
#pragma once

#include <chrono>

#include "ruk/base/time.hpp"

namespace ruk::store::memory {

class MonotonicClock final : public Clock {
 public:
  [[nodiscard]] Instant now() const override {
    return Instant::from_unix_nanos(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
  }
};

}  // namespace ruk::store::memory
