// Cutting a listing's matches into a page: callers collect up to limit + 1 matches in order; the
// page keeps the first `limit` and, when more matched, the cursor of the last one kept (never for a
// limit of 0). Pure functions.
#pragma once

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "ruk/core/store/page.hpp"

namespace ruk::store::memory {

template <class T, class CursorOf>
[[nodiscard]] Page<T> cut_page(std::vector<T> matches, std::uint64_t limit, CursorOf cursor_of) {
  Page<T> page;
  if (matches.size() > limit) {
    matches.resize(limit);
    if (limit > 0) page.next_cursor = cursor_of(matches.back());
  }
  page.items = std::move(matches);
  return page;
}

// Whether a walk that has collected `count` matches may stop.
[[nodiscard]] inline bool page_full(std::size_t count, std::uint64_t limit) { return count > limit; }

}  // namespace ruk::store::memory

#include <algorithm>
#include <string>

#include "ruk/core/store/activity_key.hpp"

namespace ruk::store::memory {

// Pages a list ordered by latest activity: newest first, ties by id descending. The cursor is an
// activity key (the exact instant and the id); an unreadable cursor starts from the beginning.
template <class T, class TimeOf, class IdOf>
[[nodiscard]] Page<T> activity_page(std::vector<T> items, const PageRequest& page, TimeOf time_of, IdOf id_of) {
  auto before = [&](const T& a, const T& b) {
    const auto ta = time_of(a), tb = time_of(b);
    return ta != tb ? ta > tb : id_of(a) > id_of(b);
  };
  std::sort(items.begin(), items.end(), before);
  const ActivityBoundary boundary = decode_activity_key(page.cursor);
  const bool has_cursor = !boundary.id.empty() || boundary.time_ns != std::numeric_limits<std::int64_t>::max();
  if (has_cursor)
    std::erase_if(items, [&](const T& item) {
      const std::int64_t t = time_of(item).unix_nanos();
      return !(t < boundary.time_ns || (t == boundary.time_ns && id_of(item) < boundary.id));
    });
  return cut_page(std::move(items), page.limit,
                  [&](const T& item) { return encode_activity_key(time_of(item).unix_nanos(), id_of(item)); });
}

}  // namespace ruk::store::memory
