#include "ruk/core/jobs/cron.hpp"

#include <array>
#include <exception>
#include <vector>

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>

namespace ruk::jobs {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

struct FieldSpec {
  std::string_view key;
  std::string_view label;
  std::uint32_t low;
  std::uint32_t high;
  const std::array<std::string_view, 12>* names;  // null for numeric-only fields
  std::size_t name_count;
};

constexpr std::array<std::string_view, 12> kMonthNames = {"jan", "feb", "mar", "apr", "may", "jun",
                                                          "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::array<std::string_view, 12> kDayNames = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

constexpr FieldSpec kMinute{"minute", "minute", 0, 59, nullptr, 0};
constexpr FieldSpec kHour{"hour", "hour", 0, 23, nullptr, 0};
constexpr FieldSpec kDayOfMonth{"day_of_month", "day of month", 1, 31, nullptr, 0};
constexpr FieldSpec kMonth{"month", "month", 1, 12, &kMonthNames, 12};
constexpr FieldSpec kDayOfWeek{"day_of_week", "day of week", 0, 7, &kDayNames, 7};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Digits only, no sign, fitting in 32 bits.
std::optional<std::uint32_t> parse_u32(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > 0xFFFF'FFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

CronError field_error(const FieldSpec& f, std::string message) { return CronError{std::move(message), std::string(f.key)}; }

Result<std::uint32_t, CronError> parse_cron_value(std::string_view text, const FieldSpec& f) {
  if (f.names != nullptr) {
    const std::string lower = ascii_lower(text);
    for (std::size_t i = 0; i < f.name_count; ++i) {
      if (lower == (*f.names)[i]) return static_cast<std::uint32_t>(i) + (f.low == 1 ? 1u : 0u);
    }
  }
  if (auto v = parse_u32(text); v && *v >= f.low && *v <= f.high) return *v;
  return fail(field_error(f, fmt::format("{} is not a valid {} ({}-{}{})", text, f.label, f.low, f.high,
                                         f.names != nullptr ? " or a three-letter name" : "")));
}

Result<std::uint64_t, CronError> parse_cron_field(std::string_view text, const FieldSpec& f) {
  std::uint64_t bits = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (item.empty()) return fail(field_error(f, "a list has an empty item"));

    std::string_view range = item;
    std::uint64_t step = 1;
    bool has_step = false;
    if (const std::size_t slash = item.find('/'); slash != std::string_view::npos) {
      range = item.substr(0, slash);
      const std::string_view step_text = item.substr(slash + 1);
      const auto parsed = parse_u32(step_text);
      if (!parsed || *parsed == 0) return fail(field_error(f, fmt::format("{} is not a step of 1 or more", step_text)));
      step = *parsed;
      has_step = true;
    }

    std::uint64_t low = 0;
    std::uint64_t high = 0;
    if (range == "*") {
      low = f.low;
      high = f.high;
    } else if (const std::size_t dash = range.find('-'); dash != std::string_view::npos) {
      low = RUK_TRY(parse_cron_value(range.substr(0, dash), f));
      high = RUK_TRY(parse_cron_value(range.substr(dash + 1), f));
      if (low > high) return fail(field_error(f, fmt::format("the range {} starts after it ends", range)));
    } else {
      low = RUK_TRY(parse_cron_value(range, f));
      high = has_step ? f.high : low;
    }
    for (std::uint64_t v = low; v <= high; v += step) bits |= std::uint64_t{1} << v;

    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return bits;
}

bool has_bit(std::uint64_t set, unsigned bit) { return (set >> bit) & 1u; }

struct ShortCut {
  std::string_view name;
  std::string_view expansion;
};
constexpr std::array<ShortCut, 4> kShortcuts = {{{"@hourly", "0 * * * *"},
                                                  {"@daily", "0 0 * * *"},
                                                  {"@weekly", "0 0 * * 0"},
                                                  {"@monthly", "0 0 1 * *"}}};

Result<const date::time_zone*, CronError> resolve_zone(std::optional<std::string_view> name) {
  std::string_view wanted = kDefaultScheduleTimeZone;
  if (name) {
    const std::string_view trimmed = trim(*name);
    if (!trimmed.empty()) wanted = trimmed;
  }
  try {
    return date::locate_zone(wanted);
  } catch (const std::exception&) {
    return fail(CronError{fmt::format("{} is not a known time zone", wanted), "time_zone"});
  }
}

// The instant for a local wall-clock reading: the earlier one when it occurs twice; for a reading
// the clock jumps over, the offset of the last reading before the gap (30-minute steps back).
std::chrono::sys_seconds local_to_instant(const date::time_zone& zone, std::chrono::sys_seconds reading) {
  const date::local_seconds local{reading.time_since_epoch()};
  const date::local_info info = zone.get_info(local);
  switch (info.result) {
    case date::local_info::unique:
      return reading - info.first.offset;
    case date::local_info::ambiguous:
      return reading - info.first.offset;
    case date::local_info::nonexistent:
      break;
  }
  for (date::local_seconds probe = local - minutes{30};; probe -= minutes{30}) {
    const date::local_info earlier = zone.get_info(probe);
    if (earlier.result != date::local_info::nonexistent) return reading - earlier.first.offset;
  }
}

}  // namespace

Result<CronFields, CronError> parse_cron_expression(std::string_view text) {
  text = trim(text);
  std::string normalised;
  if (!text.empty() && text.front() == '@') {
    const std::string lower = ascii_lower(text);
    for (const ShortCut& s : kShortcuts) {
      if (lower == s.name) normalised = s.expansion;
    }
    if (normalised.empty()) {
      return fail(CronError{"of the @ shortcuts only @hourly, @daily, @weekly and @monthly are accepted", "expression"});
    }
  } else {
    std::size_t i = 0;
    while (i < text.size()) {
      if (is_space(text[i])) {
        while (i < text.size() && is_space(text[i])) ++i;
        normalised.push_back(' ');
      } else {
        normalised.push_back(text[i++]);
      }
    }
  }

  std::vector<std::string_view> parts;
  {
    std::string_view rest = normalised;
    while (!rest.empty()) {
      const std::size_t blank = rest.find(' ');
      parts.push_back(rest.substr(0, blank));
      if (blank == std::string_view::npos) break;
      rest.remove_prefix(blank + 1);
    }
  }
  if (parts.size() != 5) {
    return fail(CronError{fmt::format("a cron expression has 5 fields (minute, hour, day of month, month, day of week), "
                                      "not {}; seconds and years aren't supported",
                                      parts.size()),
                          "expression"});
  }

  CronFields fields;
  fields.days_of_week = RUK_TRY(parse_cron_field(parts[4], kDayOfWeek));
  fields.minutes = RUK_TRY(parse_cron_field(parts[0], kMinute));
  fields.hours = RUK_TRY(parse_cron_field(parts[1], kHour));
  fields.days_of_month = RUK_TRY(parse_cron_field(parts[2], kDayOfMonth));
  fields.months = RUK_TRY(parse_cron_field(parts[3], kMonth));
  if (has_bit(fields.days_of_week, 7)) {
    fields.days_of_week &= ~(std::uint64_t{1} << 7);
    fields.days_of_week |= 1;
  }
  fields.day_of_month_restricted = parts[2].front() != '*';
  fields.day_of_week_restricted = parts[4].front() != '*';
  fields.expression = std::move(normalised);

  const auto y2000 = std::chrono::sys_seconds{date::sys_days{date::year{2000} / 1 / 1}.time_since_epoch()};
  if (!next_cron_match(fields, y2000)) {
    return fail(CronError{"this day of month never occurs in the chosen months", "day_of_month"});
  }
  return fields;
}

std::optional<std::chrono::sys_seconds> next_cron_match(const CronFields& fields, std::chrono::sys_seconds start) {
  std::chrono::sys_seconds t = date::ceil<minutes>(start);
  const int last_year = int(date::year_month_day{date::floor<date::days>(start)}.year()) + 9;
  while (true) {
    const date::sys_days day = date::floor<date::days>(t);
    const date::year_month_day ymd{day};
    if (int(ymd.year()) > last_year) return std::nullopt;
    if (!has_bit(fields.months, unsigned(ymd.month()))) {
      t = date::sys_days{date::year_month_day{ymd.year() / ymd.month() / 1} + date::months{1}};
      continue;
    }
    const bool dom = has_bit(fields.days_of_month, unsigned(ymd.day()));
    const bool dow = has_bit(fields.days_of_week, date::weekday{day}.c_encoding());
    const bool day_matches =
        (fields.day_of_month_restricted && fields.day_of_week_restricted) ? (dom || dow) : (dom && dow);
    if (!day_matches) {
      t = day + date::days{1};
      continue;
    }
    const auto hour = date::floor<hours>(t - day);
    if (!has_bit(fields.hours, static_cast<unsigned>(hour.count()))) {
      t = day + hour + hours{1};
      continue;
    }
    const auto minute = date::floor<minutes>(t - day - hour);
    if (!has_bit(fields.minutes, static_cast<unsigned>(minute.count()))) {
      t += minutes{1};
      continue;
    }
    return t;
  }
}

Result<void, CronError> check_schedule_time_zone(std::optional<std::string_view> name) {
  RUK_CHECK(resolve_zone(name));
  return {};
}

Result<std::optional<Instant>, CronError> next_schedule_time(std::string_view cron,
                                                             std::optional<std::string_view> time_zone, Instant after) {
  const CronFields fields = RUK_TRY(parse_cron_expression(cron));
  const date::time_zone* zone = RUK_TRY(resolve_zone(time_zone));

  const auto after_reading = std::chrono::sys_time<nanoseconds>{nanoseconds{after.unix_nanos()}};
  // A start with a fraction of a second moves up like one with seconds: to the next whole minute.
  auto current = date::ceil<seconds>(after_reading - hours{12});
  std::optional<std::chrono::sys_time<nanoseconds>> best;
  while (true) {
    const auto m = next_cron_match(fields, current);
    if (!m) break;
    if (best && *m - hours{14} > *best) break;
    const std::chrono::sys_time<nanoseconds> instant = local_to_instant(*zone, *m);
    if (instant > after_reading && (!best || instant < *best)) best = instant;
    current = *m + minutes{1};
  }
  if (!best) return std::optional<Instant>{};
  return std::optional<Instant>{Instant::from_unix_nanos(best->time_since_epoch().count())};
}

}  // namespace ruk::jobs
