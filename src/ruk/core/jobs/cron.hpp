// Cron schedules of flow triggers: the five-field dialect with its @ shortcuts, and the next
// firing instant in a time zone across daylight-saving gaps and repeats.
// Pure functions; safe to call from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"

namespace ruk::jobs {

struct CronFields {
  std::string expression;  // the normalised expression (or a shortcut's expansion)
  std::uint64_t minutes = 0;        // bits 0..59
  std::uint64_t hours = 0;          // bits 0..23
  std::uint64_t days_of_month = 0;  // bits 1..31
  std::uint64_t months = 0;         // bits 1..12
  std::uint64_t days_of_week = 0;   // bits 0..6, 0 = Sunday
  bool day_of_month_restricted = false;
  bool day_of_week_restricted = false;
};

// A refused schedule: the message for people and the key of the offending part
// ("minute", "hour", "day_of_month", "month", "day_of_week", "expression" or "time_zone").
struct CronError {
  std::string message;
  std::string field;
};

inline constexpr std::string_view kDefaultScheduleTimeZone = "Europe/Berlin";

[[nodiscard]] Result<CronFields, CronError> parse_cron_expression(std::string_view text);

// The first wall-clock minute at or after `start` (rounded up to a whole minute) that the
// schedule matches, searching until the year passes start's year + 9.
[[nodiscard]] std::optional<std::chrono::sys_seconds> next_cron_match(const CronFields& fields,
                                                                      std::chrono::sys_seconds start);

// Checks a schedule's time-zone name before it is saved. An absent name (or one that is blank)
// stands for the default zone; a name the zone database does not know is refused, so that a typo
// never silently moves a schedule to another zone.
[[nodiscard]] Result<void, CronError> check_schedule_time_zone(std::optional<std::string_view> name);

// The next instant strictly after `after` at which the cron expression fires in the named zone
// (absent: Europe/Berlin). Local times that a clock change skips are moved forward by the size of
// the gap; local times that occur twice fire at the first. Answers none only when no match lies
// within the bounded search.
[[nodiscard]] Result<std::optional<Instant>, CronError> next_schedule_time(
    std::string_view cron, std::optional<std::string_view> time_zone, Instant after);

}  // namespace ruk::jobs
