// The position key of lists ordered newest first by an instant (flow runs, trigger fires): the
// exact instant of the last item answered and its id, so the next page continues right after that
// item even when several share the instant. The key is the RFC 3339 text of the instant followed
// by "|" and the id. A key of RFC 3339 text alone (a client's date-time) is a bound without an id:
// the list then continues with the items strictly earlier than that instant.
// Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/time.hpp"

namespace ruk::store {

struct TimeCursor {
  Instant at;
  std::optional<std::string> id;  // absent: strictly earlier than `at`
  friend bool operator==(const TimeCursor&, const TimeCursor&) = default;
};

// How the instant's text ends: "+00:00" (fraction digits only when not zero) or "Z" with at least
// three fraction digits (more only when the nanoseconds need them).
enum class CursorZone { kNumericOffset, kMillisZ };

[[nodiscard]] std::string encode_time_cursor(Instant at, std::string_view id, CursorZone zone);
// None for text that is neither form.
[[nodiscard]] std::optional<TimeCursor> decode_time_cursor(std::string_view key);

// Whether an item at (`at`, `id`) comes after the cursor in a list ordered by instant descending
// and, for equal instants, by id in the list's own direction (`ids_ascending`).
[[nodiscard]] bool after_time_cursor(const TimeCursor& cursor, Instant at, const std::string& id, bool ids_ascending);

}  // namespace ruk::store
