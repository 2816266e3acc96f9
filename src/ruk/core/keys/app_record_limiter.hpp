// Per-instance token buckets for app tokens on collection routes: reads refill 100 per second up
// to 100, writes 20 per second up to 20. Safe from any thread: each bucket map has its own lock,
// held for one take only.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ruk::keys {

class TokenBuckets {
 public:
  using Clock = std::chrono::steady_clock;
  explicit TokenBuckets(double per_second_and_capacity) : rate_(per_second_and_capacity) {}

  // Takes one token of the instance's bucket; false when it is empty.
  [[nodiscard]] bool take(std::string_view instance_id, Clock::time_point now);
  [[nodiscard]] std::size_t size() const;

 private:
  struct Bucket {
    double tokens = 0;
    Clock::time_point last_refill;
  };
  const double rate_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  std::size_t prune_threshold_ = 10'000;
};

class AppRecordLimiter {
 public:
  [[nodiscard]] bool take(std::string_view instance_id, bool write,
                          TokenBuckets::Clock::time_point now = TokenBuckets::Clock::now()) {
    return (write ? writes_ : reads_).take(instance_id, now);
  }

 private:
  TokenBuckets reads_{100};
  TokenBuckets writes_{20};
};

}  // namespace ruk::keys
