#include "ruk/base/time.hpp"

#include <fmt/format.h>

#include <charconv>
#include <type_traits>

namespace ruk {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kNanosPerMilli = 1'000'000;

std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) {
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min()
                              : std::numeric_limits<std::int64_t>::max();
  }
  return out;
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) {
    return b < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  return out;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

Instant Instant::from_unix_millis(std::int64_t ms) { return Instant(saturating_mul(ms, kNanosPerMilli)); }
Instant Instant::from_unix_seconds(std::int64_t s) { return Instant(saturating_mul(s, kNanosPerSecond)); }

std::int64_t Instant::unix_millis() const { return floor_div(ns_, kNanosPerMilli); }
std::int64_t Instant::unix_seconds() const { return floor_div(ns_, kNanosPerSecond); }
std::int32_t Instant::subsec_nanos() const {
  // The remainder alone: unix_seconds() * 1e9 would overflow at the bottom of the range.
  const std::int64_t r = ns_ % kNanosPerSecond;
  return static_cast<std::int32_t>(r < 0 ? r + kNanosPerSecond : r);
}

Instant Instant::truncated_to_millis() const {
  const std::int64_t r = ns_ % kNanosPerMilli;
  // Rounds toward the past; at the very bottom of the range, where that floor cannot be held,
  // saturates to Instant::min().
  if (r >= 0) return Instant(ns_ - r);
  std::int64_t out = 0;
  if (__builtin_sub_overflow(ns_, r + kNanosPerMilli, &out)) return Instant::min();
  return Instant(out);
}

Instant Instant::plus(std::chrono::nanoseconds d) const { return Instant(saturating_add(ns_, d.count())); }

Instant Instant::minus(std::chrono::nanoseconds d) const {
  if (d.count() == std::numeric_limits<std::int64_t>::min()) return Instant::max();
  return Instant(saturating_add(ns_, -d.count()));
}

std::chrono::nanoseconds Instant::since(Instant other) const {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(ns_, other.ns_, &out)) {
    out = other.ns_ < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return std::chrono::nanoseconds(out);
}

std::chrono::nanoseconds saturating_nanos(std::chrono::seconds d) {
  return std::chrono::nanoseconds(saturating_mul(d.count(), kNanosPerSecond));
}
std::chrono::nanoseconds saturating_nanos(std::chrono::milliseconds d) {
  return std::chrono::nanoseconds(saturating_mul(d.count(), kNanosPerMilli));
}

std::chrono::steady_clock::time_point saturating_after(std::chrono::steady_clock::time_point t,
                                                       std::chrono::nanoseconds d) {
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = TimePoint::duration;
  static_assert(std::is_same_v<Duration, std::chrono::nanoseconds>);
  Duration::rep out = 0;
  if (__builtin_add_overflow(t.time_since_epoch().count(), d.count(), &out)) {
    return d.count() < 0 ? TimePoint::min() : TimePoint::max();
  }
  return TimePoint(Duration(out));
}

Instant now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return Instant::from_unix_nanos(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
}

Instant now_millis() { return now().truncated_to_millis(); }

Instant SystemClock::now() const { return ruk::now(); }

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

namespace {

std::chrono::year_month_day day_of(Instant t) {
  const std::chrono::sys_days days{std::chrono::days{floor_div(t.unix_seconds(), 86'400)}};
  return std::chrono::year_month_day{days};
}

}  // namespace

std::string created_day(Instant t) {
  const auto ymd = day_of(t);
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

std::string format_rfc3339(Instant t, FractionDigits digits) {
  const auto ymd = day_of(t);
  const std::int64_t secs_of_day = t.unix_seconds() - floor_div(t.unix_seconds(), 86'400) * 86'400;
  const auto nanos = t.subsec_nanos();
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                secs_of_day / 3600, (secs_of_day / 60) % 60, secs_of_day % 60);
  if (digits == FractionDigits::kAuto) {
    if (nanos == 0) digits = FractionDigits::kNone;
    else if (nanos % 1'000'000 == 0) digits = FractionDigits::kMillis;
    else if (nanos % 1'000 == 0) digits = FractionDigits::kMicros;
    else digits = FractionDigits::kNanos;
  }
  switch (digits) {
    case FractionDigits::kMillis: out += fmt::format(".{:03}", nanos / 1'000'000); break;
    case FractionDigits::kMicros: out += fmt::format(".{:06}", nanos / 1'000); break;
    case FractionDigits::kNanos: out += fmt::format(".{:09}", nanos); break;
    default: break;
  }
  out.push_back('Z');
  return out;
}

namespace {

bool read_digits(std::string_view text, std::size_t pos, std::size_t count, int& out) {
  if (pos + count > text.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<Instant> parse_rfc3339(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!read_digits(text, 0, 4, year) || text.size() < 20 || text[4] != '-' || !read_digits(text, 5, 2, month) ||
      text[7] != '-' || !read_digits(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') ||
      !read_digits(text, 11, 2, hour) || text[13] != ':' || !read_digits(text, 14, 2, minute) || text[16] != ':' ||
      !read_digits(text, 17, 2, second)) {
    return std::nullopt;
  }
  const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                        std::chrono::day{static_cast<unsigned>(day)}};
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;

  std::size_t pos = 19;
  std::int64_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t count = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (count == 9) return std::nullopt;
      nanos = nanos * 10 + (text[pos] - '0');
      ++pos;
      ++count;
    }
    if (count == 0) return std::nullopt;
    for (; count < 9; ++count) nanos *= 10;
  }

  std::int64_t offset_seconds = 0;
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const bool negative = text[pos] == '-';
    int oh = 0, om = 0;
    if (!read_digits(text, pos + 1, 2, oh) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
        !read_digits(text, pos + 4, 2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset_seconds = (negative ? -1 : 1) * (oh * 3600 + om * 60);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  if (second == 60) {
    // A leap second is inserted only after 23:59:59 UTC; the offset says where that falls locally.
    constexpr std::int64_t kLastMinuteOfDay = 23 * 3600 + 59 * 60;
    const std::int64_t utc_minute = ((hour * 3600 + minute * 60 - offset_seconds) % 86'400 + 86'400) % 86'400;
    if (utc_minute != kLastMinuteOfDay) return std::nullopt;
  }

  const std::int64_t days = std::chrono::sys_days{ymd}.time_since_epoch().count();
  const std::int64_t seconds = days * 86'400 + hour * 3600 + minute * 60 + second - offset_seconds;
  // Before the epoch a fraction pulls toward zero, so borrow it from the next second: the bottom
  // of the range is only reachable that way.
  const std::int64_t whole = (seconds < 0 && nanos > 0) ? seconds + 1 : seconds;
  const std::int64_t fraction = (seconds < 0 && nanos > 0) ? nanos - kNanosPerSecond : nanos;
  std::int64_t ns = 0;
  if (__builtin_mul_overflow(whole, kNanosPerSecond, &ns) || __builtin_add_overflow(ns, fraction, &ns)) {
    return std::nullopt;
  }
  return Instant::from_unix_nanos(ns);
}

}  // namespace ruk
