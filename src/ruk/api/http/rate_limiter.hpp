// Per-key request counting in fixed one-minute windows. One table behind one mutex, held for a
// single check and never across a wait; safe from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ruk::api {

struct RateDecision {
  bool limited = false;
  std::int64_t retry_after_seconds = 0;  // 1..60 when limited
};

class RateLimiter {
 public:
  // Counts the request when allowed; a refused request is not counted.
  [[nodiscard]] RateDecision check(std::string_view key, std::uint32_t allowance_per_minute, std::int64_t now_unix_seconds);
  [[nodiscard]] std::size_t key_count() const;

 private:
  struct Window {
    std::int64_t minute = 0;
    std::uint32_t count = 0;
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Window> windows_;
};

[[nodiscard]] inline RateDecision rate_limit_check(RateLimiter& limiter, std::string_view key, std::uint32_t allowance,
                                                   std::int64_t now_unix_seconds) {
  return limiter.check(key, allowance, now_unix_seconds);
}

// Four times an allowance, saturating at the largest 32-bit count (the share-link address key).
[[nodiscard]] std::uint32_t address_allowance(std::uint32_t link_allowance);

}  // namespace ruk::api
