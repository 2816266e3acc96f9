#include "ruk/core/store/activity_key.hpp"

#include <charconv>
#include <limits>

namespace ruk::store {
namespace {

constexpr std::int64_t kNanosPerMilli = 1'000'000;

// floor division, so instants before the epoch round toward the past like every other key
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

std::string encode_activity_key(std::int64_t time_ns, std::string_view id) {
  const std::int64_t millis = floor_div(time_ns, kNanosPerMilli);
  // The remainder alone: millis * 1e6 does not fit for instants before 1677-09-21T00:12:43.145Z.
  std::int64_t rest = time_ns % kNanosPerMilli;
  if (rest < 0) rest += kNanosPerMilli;  // 0..999'999
  std::string key = std::to_string(millis);
  if (rest != 0) {
    std::string digits = std::to_string(rest);
    key += '.';
    key.append(6 - digits.size(), '0');
    key += digits;
  }
  key += ':';
  key += id;
  return key;
}

ActivityBoundary decode_activity_key(const std::optional<std::string>& key) {
  const ActivityBoundary start{std::numeric_limits<std::int64_t>::max(), {}};
  if (!key) return start;
  const std::string_view text = *key;
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return start;
  std::string_view time = text.substr(0, colon);
  std::string_view fraction;
  if (const auto dot = time.find('.'); dot != std::string_view::npos) {
    fraction = time.substr(dot + 1);
    time = time.substr(0, dot);
    if (fraction.size() != 6) return start;
    for (char c : fraction)
      if (c < '0' || c > '9') return start;
  }
  bool negative = false;
  if (!time.empty() && (time.front() == '+' || time.front() == '-')) {
    negative = time.front() == '-';
    time.remove_prefix(1);
  }
  if (time.empty()) return start;
  for (char c : time)
    if (c < '0' || c > '9') return start;
  std::int64_t millis = 0;
  if (auto [p, ec] = std::from_chars(time.data(), time.data() + time.size(), millis);
      ec != std::errc{} || p != time.data() + time.size())
    return start;
  if (negative) millis = -millis;
  std::int64_t rest = 0;
  if (!fraction.empty()) std::from_chars(fraction.data(), fraction.data() + fraction.size(), rest);

  // Below the epoch the fraction is borrowed from the next millisecond: the first millisecond of
  // the range only fits that way. Beyond the range the key saturates.
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  const bool borrow = millis < 0 && rest > 0;
  const std::int64_t whole = borrow ? millis + 1 : millis;
  const std::int64_t part = borrow ? rest - kNanosPerMilli : rest;
  std::int64_t ns = 0;
  if (__builtin_mul_overflow(whole, kNanosPerMilli, &ns) || __builtin_add_overflow(ns, part, &ns)) {
    ns = millis < 0 ? kMin : kMax;
  }
  return ActivityBoundary{ns, std::string(text.substr(colon + 1))};
}

MentionPosition split_mention_id(std::string_view id) {
  const auto slash = id.find('/');
  if (slash == std::string_view::npos) return MentionPosition{std::string(id), {}};
  return MentionPosition{std::string(id.substr(0, slash)), std::string(id.substr(slash + 1))};
}

}  // namespace ruk::store
