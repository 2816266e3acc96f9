// A clock that only moves when told to, for tests. Safe to share between threads.
#pragma once

#include <atomic>

#include "ruk/base/time.hpp"

namespace ruk {

class ManualClock final : public Clock {
 public:
  explicit ManualClock(Instant start = Instant::from_unix_seconds(1'700'000'000)) : ns_(start.unix_nanos()) {}

  [[nodiscard]] Instant now() const override { return Instant::from_unix_nanos(ns_.load()); }
  void set(Instant t) { ns_.store(t.unix_nanos()); }
  void advance(std::chrono::nanoseconds d) { set(now().plus(d)); }

 private:
  std::atomic<std::int64_t> ns_;
};

}  // namespace ruk
