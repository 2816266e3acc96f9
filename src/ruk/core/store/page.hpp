// Keyset paging for store lists: the request (position key and limit) and the answered page.
// Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ruk::store {

// The position key is the store's own text (already unwrapped from the client's cursor); a list
// starts strictly after it. Lists fetch limit + 1 rows to learn whether another page exists.
struct PageRequest {
  std::optional<std::string> cursor;
  std::uint32_t limit = 25;
};

template <class T>
struct Page {
  std::vector<T> items;
  std::optional<std::string> next_cursor;  // present only when more items exist and limit > 0
};

}  // namespace ruk::store
