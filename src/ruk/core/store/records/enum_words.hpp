// The stored words of an enumeration: each enum specialises EnumWords with its words in
// declaration order, which also gives the JSON record codec its words (`json_enum_words`).
// Pure functions; safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace ruk::store {

template <class E>
struct EnumWords;  // static constexpr std::array<std::string_view, N> kWords;

template <class E>
[[nodiscard]] constexpr std::string_view to_text(E value) {
  return EnumWords<E>::kWords[static_cast<std::size_t>(value)];
}

// Exact match only: letter case counts.
template <class E>
[[nodiscard]] constexpr std::optional<E> enum_from_text(std::string_view text) {
  const auto& words = EnumWords<E>::kWords;
  for (std::size_t i = 0; i < words.size(); ++i)
    if (words[i] == text) return static_cast<E>(i);
  return std::nullopt;
}

}  // namespace ruk::store

#define RUK_STORE_ENUM_WORDS(Enum, ...)                                            \
  template <>                                                                      \
  struct EnumWords<Enum> {                                                         \
    static constexpr std::array kWords = {__VA_ARGS__};                            \
  };                                                                               \
  constexpr std::span<const std::string_view> json_enum_words(Enum) {              \
    return EnumWords<Enum>::kWords;                                                \
  }                                                                                \
  static_assert(true)
