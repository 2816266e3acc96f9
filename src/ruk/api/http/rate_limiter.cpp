#include "ruk/api/http/rate_limiter.hpp"

#include <limits>

namespace ruk::api {

namespace {
constexpr std::size_t kPruneThreshold = 10'000;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
}  // namespace

RateDecision RateLimiter::check(std::string_view key, std::uint32_t allowance, std::int64_t now) {
  const std::int64_t minute = floor_div(now, 60);
  std::lock_guard lock(mutex_);
  if (windows_.size() > kPruneThreshold) {
    std::erase_if(windows_, [&](const auto& entry) { return entry.second.minute != minute; });
  }
  auto [it, inserted] = windows_.try_emplace(std::string(key), Window{minute, 0});
  Window& w = it->second;
  if (w.minute != minute) w = Window{minute, 0};
  if (w.count < allowance) {
    ++w.count;
    return {};
  }
  std::int64_t retry = (minute + 1) * 60 - now;
  return RateDecision{true, retry < 1 ? 1 : retry};
}

std::size_t RateLimiter::key_count() const {
  std::lock_guard lock(mutex_);
  return windows_.size();
}

std::uint32_t address_allowance(std::uint32_t link_allowance) {
  std::uint64_t four = static_cast<std::uint64_t>(link_allowance) * 4;
  return four > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                          : static_cast<std::uint32_t>(four);
}

}  // namespace ruk::api
