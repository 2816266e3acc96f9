// Cutting a listing's matches into a page: callers collect up to limit + 1 matches in order; the
// page keeps the first `limit` and, when more matched, the cursor of the last one kept (never for a
// limit of 0). Pure functions.
#pragma once

#include <cstdint>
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
