// Instants (signed 64-bit nanoseconds since the Unix epoch, UTC), their text forms, and the clock.
// Value types; Clock implementations are safe to call from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace ruk {

// A point in time in UTC. Arithmetic saturates at the ends of the range instead of wrapping.
class Instant {
 public:
  constexpr Instant() = default;

  [[nodiscard]] static constexpr Instant from_unix_nanos(std::int64_t ns) { return Instant(ns); }
  [[nodiscard]] static Instant from_unix_millis(std::int64_t ms);
  [[nodiscard]] static Instant from_unix_seconds(std::int64_t s);
  [[nodiscard]] static constexpr Instant min() { return Instant(std::numeric_limits<std::int64_t>::min()); }
  [[nodiscard]] static constexpr Instant max() { return Instant(std::numeric_limits<std::int64_t>::max()); }

  [[nodiscard]] constexpr std::int64_t unix_nanos() const { return ns_; }
  // Whole milliseconds and seconds, rounded toward the past.
  [[nodiscard]] std::int64_t unix_millis() const;
  [[nodiscard]] std::int64_t unix_seconds() const;
  // The nanoseconds within the second, 0..999'999'999.
  [[nodiscard]] std::int32_t subsec_nanos() const;

  // This instant truncated toward the past to the whole millisecond.
  [[nodiscard]] Instant truncated_to_millis() const;

  [[nodiscard]] Instant plus(std::chrono::nanoseconds d) const;
  [[nodiscard]] Instant minus(std::chrono::nanoseconds d) const;
  // this - other, saturating.
  [[nodiscard]] std::chrono::nanoseconds since(Instant other) const;

  friend constexpr auto operator<=>(Instant, Instant) = default;

 private:
  constexpr explicit Instant(std::int64_t ns) : ns_(ns) {}
  std::int64_t ns_ = 0;
};

// Saturating conversions from a duration (e.g. a time to live in seconds) to nanoseconds.
[[nodiscard]] std::chrono::nanoseconds saturating_nanos(std::chrono::seconds d);
[[nodiscard]] std::chrono::nanoseconds saturating_nanos(std::chrono::milliseconds d);

// t + d on the monotonic clock, saturating at the clock's ends instead of overflowing, for
// deadlines built from outside durations (a time to live, a delay).
[[nodiscard]] std::chrono::steady_clock::time_point saturating_after(std::chrono::steady_clock::time_point t,
                                                                     std::chrono::nanoseconds d);

// The current instant from the system clock.
[[nodiscard]] Instant now();
// The current instant truncated to the whole millisecond.
[[nodiscard]] Instant now_millis();

// The UTC calendar day of an instant as "YYYY-MM-DD".
[[nodiscard]] std::string created_day(Instant t);

// How many fraction digits RFC 3339 text carries.
enum class FractionDigits {
  kAuto,     // the fewest of 0, 3, 6 or 9 that keep the exact value
  kNone,     // whole seconds (truncated)
  kMillis,   // always 3
  kMicros,   // always 6
  kNanos,    // always 9
};

// "YYYY-MM-DDTHH:MM:SS[.fff...]Z"
[[nodiscard]] std::string format_rfc3339(Instant t, FractionDigits digits = FractionDigits::kAuto);

// Reads RFC 3339 text with "Z" or a numeric offset and 0 to 9 fraction digits.
// Second 60 is a leap second only at 23:59 UTC and reads as the next day's first instant.
// Answers nothing for malformed text or a time outside the representable range.
[[nodiscard]] std::optional<Instant> parse_rfc3339(std::string_view text);

// Where the current time comes from; injectable so tests control it.
class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual Instant now() const = 0;
};

class SystemClock final : public Clock {
 public:
  [[nodiscard]] Instant now() const override;
};

// The process's one system clock, for dependencies that default to real time.
[[nodiscard]] const Clock& system_clock();

}  // namespace ruk
