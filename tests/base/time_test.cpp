#include "ruk/base/time.hpp"

#include <gtest/gtest.h>

#include "ruk/base/manual_clock.hpp"

namespace ruk {
namespace {

using namespace std::chrono_literals;

Instant at(const char* text) { return *parse_rfc3339(text); }

TEST(Instant, NowMillisTruncatesTowardThePast) {
  const auto t = at("2024-05-01T12:00:00.123456789Z");
  EXPECT_EQ(format_rfc3339(t.truncated_to_millis(), FractionDigits::kNanos), "2024-05-01T12:00:00.123000000Z");
  EXPECT_EQ(now_millis().subsec_nanos() % 1'000'000, 0);
  // Before the epoch, truncation still goes toward the past.
  EXPECT_EQ(Instant::from_unix_nanos(-1).truncated_to_millis().unix_nanos(), -1'000'000);
}

// Guards against wrap-around: a huge time to live must saturate, never come out negative or zero.
TEST(Instant, ArithmeticSaturates) {
  EXPECT_EQ(Instant::max().plus(1ns), Instant::max());
  EXPECT_EQ(Instant::min().minus(1ns), Instant::min());
  EXPECT_EQ(Instant::from_unix_seconds(1).plus(saturating_nanos(std::chrono::seconds::max())), Instant::max());
  EXPECT_EQ(Instant::from_unix_seconds(std::numeric_limits<std::int64_t>::max()), Instant::max());
  EXPECT_EQ(Instant::min().since(Instant::max()).count(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(Instant::min().minus(std::chrono::nanoseconds::min()), Instant::max());
}

// Guards against overflow in the seconds/remainder split at the ends of the range.
TEST(Instant, EndsOfTheRangeFormatAndSplit) {
  EXPECT_EQ(format_rfc3339(Instant::max()), "2262-04-11T23:47:16.854775807Z");
  EXPECT_EQ(format_rfc3339(Instant::min()), "1677-09-21T00:12:43.145224192Z");
  EXPECT_EQ(Instant::min().subsec_nanos(), 145'224'192);
  EXPECT_EQ(Instant::min().truncated_to_millis(), Instant::min());
  EXPECT_EQ(parse_rfc3339(format_rfc3339(Instant::min())), Instant::min());
}

TEST(Instant, CreatedDayAtTheEdgesOfADay) {
  EXPECT_EQ(created_day(at("2024-02-29T23:59:59.999999999Z")), "2024-02-29");
  EXPECT_EQ(created_day(at("2024-03-01T00:00:00Z")), "2024-03-01");
  EXPECT_EQ(created_day(Instant::from_unix_nanos(-1)), "1969-12-31");
}

TEST(Rfc3339, FormatsWithTheFewestExactFractionDigits) {
  struct Case {
    std::int64_t ns;
    const char* text;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1'700'000'000'000'000'000, "2023-11-14T22:13:20Z"},
      {1'700'000'000'123'000'000, "2023-11-14T22:13:20.123Z"},
      {1'700'000'000'123'456'000, "2023-11-14T22:13:20.123456Z"},
      {1'700'000'000'123'456'789, "2023-11-14T22:13:20.123456789Z"},
      {-1, "1969-12-31T23:59:59.999999999Z"},
  };
  for (const auto& c : cases) {
    const auto t = Instant::from_unix_nanos(c.ns);
    EXPECT_EQ(format_rfc3339(t), c.text);
    EXPECT_EQ(parse_rfc3339(c.text), t) << c.text;
  }
  EXPECT_EQ(format_rfc3339(Instant::from_unix_nanos(0), FractionDigits::kMillis), "1970-01-01T00:00:00.000Z");
}

TEST(Rfc3339, ParsesOffsetsAndRefusesMalformedText) {
  EXPECT_EQ(parse_rfc3339("2024-01-01T01:30:00+01:30"), parse_rfc3339("2024-01-01T00:00:00Z"));
  EXPECT_EQ(parse_rfc3339("2023-12-31T23:00:00.5-01:00"), parse_rfc3339("2024-01-01T00:00:00.500Z"));
  for (const char* bad : {"", "2024-01-01", "2024-01-01T00:00:00", "2024-13-01T00:00:00Z", "2024-02-30T00:00:00Z",
                          "2024-01-01T24:00:00Z", "2024-01-01T00:00:00.Z", "2024-01-01T00:00:00.1234567891Z",
                          "2024-01-01T00:00:00Zjunk", "2024-01-01T00:00:00+0100", "9999-12-31T23:59:59Z"}) {
    if (std::string_view(bad) == "9999-12-31T23:59:59Z") {
      EXPECT_FALSE(parse_rfc3339(bad).has_value()) << "outside the nanosecond range";
      continue;
    }
    EXPECT_FALSE(parse_rfc3339(bad).has_value()) << bad;
  }
}

// Guards against second 60 being taken at any minute: it exists only as 23:59:60 UTC, which a
// numeric offset moves to another local time; it reads as the first instant of the next day.
TEST(Rfc3339, LeapSecondOnlyAtTheLastMinuteOfTheUtcDay) {
  struct Case {
    const char* text;
    const char* same_as;  // nullptr: refused
  };
  const Case cases[] = {
      {"2016-12-31T23:59:60Z", "2017-01-01T00:00:00Z"},
      {"2016-12-31T23:59:60.5Z", "2017-01-01T00:00:00.5Z"},
      {"2017-01-01T00:59:60+01:00", "2017-01-01T00:00:00Z"},
      {"2016-12-31T18:29:60-05:30", "2017-01-01T00:00:00Z"},
      {"2024-01-01T12:34:60Z", nullptr},
      {"2016-12-31T23:59:60+01:00", nullptr},
      {"2016-12-31T23:58:60Z", nullptr},
      {"2016-12-31T23:59:61Z", nullptr},
  };
  for (const Case& c : cases) {
    if (c.same_as == nullptr) {
      EXPECT_FALSE(parse_rfc3339(c.text).has_value()) << c.text;
    } else {
      EXPECT_EQ(parse_rfc3339(c.text), at(c.same_as)) << c.text;
    }
  }
}

TEST(ManualClock, MovesOnlyWhenTold) {
  ManualClock clock(Instant::from_unix_seconds(10));
  EXPECT_EQ(clock.now(), Instant::from_unix_seconds(10));
  clock.advance(1500ms);
  EXPECT_EQ(clock.now().unix_millis(), 11'500);
}

}  // namespace
}  // namespace ruk
