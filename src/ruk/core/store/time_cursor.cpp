#include "ruk/core/store/time_cursor.hpp"

namespace ruk::store {

namespace {

std::string instant_text(Instant at, CursorZone zone) {
  if (zone == CursorZone::kMillisZ) {
    const bool whole_millis = at.subsec_nanos() % 1'000'000 == 0;
    return format_rfc3339(at, whole_millis ? FractionDigits::kMillis : FractionDigits::kAuto);
  }
  std::string text = format_rfc3339(at, FractionDigits::kAuto);
  text.pop_back();  // the "Z"
  return text + "+00:00";
}

}  // namespace

std::string encode_time_cursor(Instant at, std::string_view id, CursorZone zone) {
  std::string key = instant_text(at, zone);
  key += '|';
  key += id;
  return key;
}

std::optional<TimeCursor> decode_time_cursor(std::string_view key) {
  const auto bar = key.find('|');
  const auto at = parse_rfc3339(key.substr(0, bar));
  if (!at) return std::nullopt;
  if (bar == std::string_view::npos) return TimeCursor{*at, std::nullopt};
  return TimeCursor{*at, std::string(key.substr(bar + 1))};
}

bool after_time_cursor(const TimeCursor& cursor, Instant at, const std::string& id, bool ids_ascending) {
  if (at != cursor.at) return at < cursor.at;
  if (!cursor.id) return false;
  return ids_ascending ? id > *cursor.id : id < *cursor.id;
}

}  // namespace ruk::store
