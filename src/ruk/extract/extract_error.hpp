// Why a document gave no text: no reader for its type, unreadable (damaged, truncated, encrypted,
// a main part missing), over a safety limit of its container, or nothing but white space.
#pragma once

#include <cstdint>
#include <string_view>

namespace ruk::extract {

enum class ExtractError : std::uint8_t { kUnsupported, kUnreadable, kTooLarge, kEmpty };

[[nodiscard]] constexpr std::string_view extract_error_name(ExtractError error) {
  switch (error) {
    case ExtractError::kUnsupported: return "unsupported";
    case ExtractError::kUnreadable: return "unreadable";
    case ExtractError::kTooLarge: return "too large";
    case ExtractError::kEmpty: return "empty";
  }
  return "unreadable";
}

}  // namespace ruk::extract
