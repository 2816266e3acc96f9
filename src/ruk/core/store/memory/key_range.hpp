// Ranges of ordered maps and sets keyed by tuples: the entries whose key begins with given leading
// parts. Texts order byte by byte (unsigned), so the range of a prefix starts at the prefix padded
// with the lowest value of every further part. Pure helpers over the caller's container; the
// caller holds the store's lock.
#pragma once

#include <concepts>
#include <cstddef>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "ruk/base/time.hpp"

namespace ruk::store::memory {

// The lowest value of a key part.
template <class T>
[[nodiscard]] T lowest_key_part() {
  if constexpr (std::is_same_v<T, std::string>)
    return T();
  else if constexpr (std::is_same_v<T, Instant>)
    return Instant::min();
  else if constexpr (std::is_enum_v<T>)
    return static_cast<T>(std::numeric_limits<std::underlying_type_t<T>>::min());
  else if constexpr (std::is_arithmetic_v<T>)
    return std::numeric_limits<T>::min();
  else
    return T();  // a key part type whose default value sorts first
}

namespace detail {

template <class Key>
struct KeyOf;
template <class K, class V, class C, class A>
struct KeyOf<std::map<K, V, C, A>> {
  using type = K;
};
template <class K, class C, class A>
struct KeyOf<std::set<K, C, A>> {
  using type = K;
};

template <class Key, class Prefix, std::size_t... I>
Key padded(const Prefix& prefix, std::index_sequence<I...>) {
  constexpr std::size_t n = std::tuple_size_v<Prefix>;
  return Key{[&] {
    using Part = std::tuple_element_t<I, Key>;
    if constexpr (I < n)
      return Part(std::get<I>(prefix));
    else
      return lowest_key_part<Part>();
  }()...};
}

template <class Key, class Prefix, std::size_t... I>
bool starts_with(const Key& key, const Prefix& prefix, std::index_sequence<I...>) {
  return ((std::get<I>(key) == std::get<I>(prefix)) && ...);
}

}  // namespace detail

template <class Container>
using KeyOf = typename detail::KeyOf<std::remove_const_t<Container>>::type;

// The first key that begins with `prefix` (a tuple of the leading parts).
template <class Key, class Prefix>
[[nodiscard]] Key prefix_start(const Prefix& prefix) {
  return detail::padded<Key>(prefix, std::make_index_sequence<std::tuple_size_v<Key>>());
}

template <class Key, class Prefix>
[[nodiscard]] bool key_starts_with(const Key& key, const Prefix& prefix) {
  return detail::starts_with(key, prefix, std::make_index_sequence<std::tuple_size_v<Prefix>>());
}

// Calls visit(entry) for each entry whose key begins with `prefix`, in key order; a visit that
// answers false stops the walk.
template <class Container, class Prefix, class Visit>
void for_each_with_prefix(Container& container, const Prefix& prefix, Visit visit) {
  using Key = KeyOf<Container>;
  for (auto it = container.lower_bound(prefix_start<Key>(prefix)); it != container.end(); ++it) {
    const Key& key = [&]() -> const Key& {
      if constexpr (requires { it->first; })
        return it->first;
      else
        return *it;
    }();
    if (!key_starts_with(key, prefix)) break;
    if constexpr (std::is_same_v<decltype(visit(*it)), bool>) {
      if (!visit(*it)) break;
    } else {
      visit(*it);
    }
  }
}

// Removes every entry whose key begins with `prefix`; answers how many went.
template <class Container, class Prefix>
std::size_t erase_with_prefix(Container& container, const Prefix& prefix) {
  using Key = KeyOf<Container>;
  auto first = container.lower_bound(prefix_start<Key>(prefix));
  auto last = first;
  std::size_t count = 0;
  while (last != container.end()) {
    const Key& key = [&]() -> const Key& {
      if constexpr (requires { last->first; })
        return last->first;
      else
        return *last;
    }();
    if (!key_starts_with(key, prefix)) break;
    ++last;
    ++count;
  }
  container.erase(first, last);
  return count;
}

// A copy of the value under `key`, or none.
template <class Map, class Key>
[[nodiscard]] auto copy_of(const Map& map, const Key& key) -> std::optional<typename Map::mapped_type> {
  auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

}  // namespace ruk::store::memory
