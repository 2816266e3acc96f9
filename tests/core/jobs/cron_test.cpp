#include "ruk/core/jobs/cron.hpp"

#include <gtest/gtest.h>

namespace ruk::jobs {
namespace {

Instant at(std::string_view rfc3339) { return parse_rfc3339(rfc3339).value(); }

std::string next(std::string_view cron, std::string_view after, std::optional<std::string_view> zone = "UTC") {
  auto result = next_schedule_time(cron, zone, at(after));
  if (!result) return "error: " + result.error().message;
  if (!*result) return "none";
  return format_rfc3339(**result);
}

TEST(CronParse, RefusalsNameTheFieldAndSayWhy) {
  struct Case {
    std::string_view text;
    std::string_view field;
    std::string_view message;
  };
  const Case cases[] = {
      {"@yearly", "expression", "of the @ shortcuts only @hourly, @daily, @weekly and @monthly are accepted"},
      {"@reboot", "expression", "of the @ shortcuts only @hourly, @daily, @weekly and @monthly are accepted"},
      {"@ daily", "expression", "of the @ shortcuts only @hourly, @daily, @weekly and @monthly are accepted"},
      {"", "expression",
       "a cron expression has 5 fields (minute, hour, day of month, month, day of week), not 0; seconds and years "
       "aren't supported"},
      {"   ", "expression",
       "a cron expression has 5 fields (minute, hour, day of month, month, day of week), not 0; seconds and years "
       "aren't supported"},
      {"0 0 * * * *", "expression",
       "a cron expression has 5 fields (minute, hour, day of month, month, day of week), not 6; seconds and years "
       "aren't supported"},
      {"5-1 * * * *", "minute", "the range 5-1 starts after it ends"},
      {"*/0 * * * *", "minute", "0 is not a step of 1 or more"},
      {"*/+2 * * * *", "minute", "+2 is not a step of 1 or more"},
      {"*/ * * * *", "minute", " is not a step of 1 or more"},
      {"*/4294967296 * * * *", "minute", "4294967296 is not a step of 1 or more"},
      {"1,,2 * * * *", "minute", "a list has an empty item"},
      {",1 * * * *", "minute", "a list has an empty item"},
      {"60 * * * *", "minute", "60 is not a valid minute (0-59)"},
      {"0 24 * * *", "hour", "24 is not a valid hour (0-23)"},
      {"0 0 0 * *", "day_of_month", "0 is not a valid day of month (1-31)"},
      {"0 0 * foo *", "month", "foo is not a valid month (1-12 or a three-letter name)"},
      {"0 0 * * monday", "day_of_week", "monday is not a valid day of week (0-7 or a three-letter name)"},
      {"0 0 * * 8", "day_of_week", "8 is not a valid day of week (0-7 or a three-letter name)"},
      {"0 0 30 2 *", "day_of_month", "this day of month never occurs in the chosen months"},
      {"0 0 31 4,6 *", "day_of_month", "this day of month never occurs in the chosen months"},
      // The day of week is read first, so its error wins over an earlier field's.
      {"99 0 * * 9", "day_of_week", "9 is not a valid day of week (0-7 or a three-letter name)"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_cron_expression(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed.error().field, c.field) << c.text;
    EXPECT_EQ(parsed.error().message, c.message) << c.text;
  }
}

TEST(CronParse, FieldsAndShortcutsBecomeBitSets) {
  auto hourly = parse_cron_expression("  @Hourly ");
  ASSERT_TRUE(hourly);
  EXPECT_EQ(hourly->expression, "0 * * * *");
  EXPECT_TRUE(parse_cron_expression("  @daily  "));

  auto fields = parse_cron_expression(" */15\t9-17  *  * MON-Fri ");
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->expression, "*/15 9-17 * * MON-Fri");
  EXPECT_EQ(fields->minutes, (1ull << 0) | (1ull << 15) | (1ull << 30) | (1ull << 45));
  EXPECT_EQ(fields->hours, ((1ull << 18) - 1) & ~((1ull << 9) - 1));
  EXPECT_EQ(fields->days_of_week, 0b0111110u);
  EXPECT_FALSE(fields->day_of_month_restricted);
  EXPECT_TRUE(fields->day_of_week_restricted);

  // A single value with a step runs to the field's end; a step wider than the range sets its start.
  EXPECT_EQ(parse_cron_expression("5/15 * * * *")->minutes, (1ull << 5) | (1ull << 20) | (1ull << 35) | (1ull << 50));
  EXPECT_EQ(parse_cron_expression("10-12/100 * * * *")->minutes, 1ull << 10);
  // Sunday may be written 7 and becomes 0.
  EXPECT_EQ(parse_cron_expression("0 0 * * 7")->days_of_week, 1u);
  EXPECT_EQ(parse_cron_expression("0 0 * * 5-7")->days_of_week, (1u << 0) | (1u << 5) | (1u << 6));
  EXPECT_FALSE(parse_cron_expression("0 0 */2 * 1")->day_of_month_restricted);
  EXPECT_TRUE(parse_cron_expression("0 0 29 2 *"));
}

TEST(CronNext, FiresAtTheNextMatchingInstant) {
  struct Case {
    std::string_view cron;
    std::string_view after;
    std::string_view expected;
  };
  const Case cases[] = {
      // Office hours, weekdays only: Friday evening jumps to Monday morning.
      {"*/15 9-17 * * mon-fri", "2025-01-03T17:45:00Z", "2025-01-06T09:00:00Z"},
      {"*/15 9-17 * * mon-fri", "2025-01-06T09:07:30Z", "2025-01-06T09:15:00Z"},
      // A firing time itself gives the next one, never the same.
      {"0 * * * *", "2025-01-06T09:00:00Z", "2025-01-06T10:00:00Z"},
      {"0 0 * * 7", "2025-01-06T00:00:00Z", "2025-01-12T00:00:00Z"},
      // Both day fields restricted: either may match (the 15th is a Wednesday, Monday the 13th comes first).
      {"0 0 1,15 * 1", "2025-01-10T00:00:00Z", "2025-01-13T00:00:00Z"},
      {"0 0 1,15 * 1", "2025-01-13T00:00:00Z", "2025-01-15T00:00:00Z"},
      // "*/2" leaves the day of month unrestricted: both must match, so only Mondays on odd days.
      {"0 0 */2 * 1", "2025-01-06T00:00:00Z", "2025-01-13T00:00:00Z"},
      {"0 0 */2 * 1", "2025-01-13T00:00:00Z", "2025-01-27T00:00:00Z"},
      // 29 February waits for a leap year.
      {"0 0 29 2 *", "2025-03-01T00:00:00Z", "2028-02-29T00:00:00Z"},
      {"0 0 1 1 *", "2025-06-01T12:34:56.789Z", "2026-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(next(c.cron, c.after), c.expected) << c.cron << " after " << c.after;
}

TEST(CronNext, DaylightSavingGapsAndRepeatsInBerlin) {
  // Spring forward (2025-03-30, 02:00 -> 03:00): 02:30 does not exist and fires at 03:30 local.
  EXPECT_EQ(next("30 2 * * *", "2025-03-29T12:00:00Z", "Europe/Berlin"), "2025-03-30T01:30:00Z");
  // Fall back (2025-10-26, 03:00 -> 02:00): 02:30 happens twice and fires once, at the first.
  EXPECT_EQ(next("30 2 * * *", "2025-10-25T12:00:00Z", "Europe/Berlin"), "2025-10-26T00:30:00Z");
  EXPECT_EQ(next("30 2 * * *", "2025-10-26T00:30:00Z", "Europe/Berlin"), "2025-10-27T01:30:00Z");
  // Other zones are honoured.
  EXPECT_EQ(next("0 9 * * *", "2025-01-06T00:00:00Z", "America/New_York"), "2025-01-06T14:00:00Z");
}

TEST(CronNext, AbsentZoneIsBerlinAndUnknownZoneIsRefused) {
  EXPECT_EQ(next("0 9 * * *", "2025-01-06T00:00:00Z", std::nullopt), "2025-01-06T08:00:00Z");
  EXPECT_EQ(next("0 9 * * *", "2025-01-06T00:00:00Z", "  "), "2025-01-06T08:00:00Z");
  EXPECT_EQ(next("0 9 * * *", "2025-01-06T00:00:00Z", " America/New_York "), "2025-01-06T14:00:00Z");

  // A misspelt zone would silently move the schedule to Berlin; it is refused instead.
  auto refused = next_schedule_time("0 9 * * *", "Europe/Berlim", at("2025-01-06T00:00:00Z"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().field, "time_zone");
  EXPECT_EQ(refused.error().message, "Europe/Berlim is not a known time zone");
  EXPECT_FALSE(check_schedule_time_zone("europe/berlin"));
  EXPECT_TRUE(check_schedule_time_zone("Europe/Berlin"));
  EXPECT_TRUE(check_schedule_time_zone(std::nullopt));

  auto bad_cron = next_schedule_time("61 * * * *", std::nullopt, at("2025-01-06T00:00:00Z"));
  ASSERT_FALSE(bad_cron);
  EXPECT_EQ(bad_cron.error().field, "minute");
}

}  // namespace
}  // namespace ruk::jobs
