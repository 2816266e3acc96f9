#include "ruk/core/jobs/retry_delay.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace ruk::jobs {

std::chrono::nanoseconds retry_delay(std::chrono::nanoseconds base, std::chrono::nanoseconds max, std::uint32_t n,
                                     double r) {
  const std::uint32_t k = std::min<std::uint32_t>(n == 0 ? 0 : n - 1, 20);
  const std::int64_t base_ns = std::max<std::int64_t>(base.count(), 0);
  std::int64_t d = std::numeric_limits<std::int64_t>::max();
  if (base_ns <= (std::numeric_limits<std::int64_t>::max() >> k)) d = base_ns << k;
  d = std::min(d, max.count());
  if (!(r >= 0.0)) r = 0.0;  // also catches NaN
  r = std::min(r, 1.0);
  const double seconds = static_cast<double>(d) / 1e9 * (1.0 + 0.2 * r);
  const double max_seconds = static_cast<double>(max.count()) / 1e9;
  if (seconds >= max_seconds) return max;
  return std::chrono::nanoseconds{static_cast<std::int64_t>(std::llround(seconds * 1e9))};
}

double random_fraction() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

std::chrono::nanoseconds default_retry_delay(std::uint32_t n) {
  return retry_delay(kDefaultRetryBase, kDefaultRetryMax, n, random_fraction());
}

}  // namespace ruk::jobs
