#include "ruk/core/keys/text_checks.hpp"

#include <cstdint>

namespace ruk::keys {
namespace {

// Decodes the code point at `pos`; invalid bytes count as one unit each (never white space).
std::uint32_t decode_at(std::string_view s, std::size_t pos, std::size_t& len) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  auto cont = [&](std::size_t i) -> std::uint32_t {
    return pos + i < s.size() ? static_cast<unsigned char>(s[pos + i]) & 0x3F : 0;
  };
  if (b0 < 0x80) {
    len = 1;
    return b0;
  }
  if ((b0 >> 5) == 0x6 && pos + 1 < s.size()) {
    len = 2;
    return ((b0 & 0x1F) << 6) | cont(1);
  }
  if ((b0 >> 4) == 0xE && pos + 2 < s.size()) {
    len = 3;
    return ((b0 & 0x0F) << 12) | (cont(1) << 6) | cont(2);
  }
  if ((b0 >> 3) == 0x1E && pos + 3 < s.size()) {
    len = 4;
    return ((b0 & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
  }
  len = 1;
  return 0xFFFD;
}

bool is_unicode_whitespace(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_control(std::uint32_t c) { return c < 32 || (c >= 127 && c <= 159); }

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t len = 0;
    if (!is_unicode_whitespace(decode_at(text, start, len))) break;
    start += len;
  }
  std::size_t end = start;
  std::size_t content_end = start;
  while (end < text.size()) {
    std::size_t len = 0;
    const bool space = is_unicode_whitespace(decode_at(text, end, len));
    end += len;
    if (!space) content_end = end;
  }
  return text.substr(start, content_end - start);
}

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) {
    std::size_t len = 0;
    decode_at(text, pos, len);
    pos += len;
  }
  return count;
}

Result<std::string, ValidationFailure> validate_text_field(std::string_view field, std::string_view text,
                                                           std::size_t max_chars) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  const std::string name(field);
  if (trimmed.empty()) return fail(ValidationFailure{name, "required", name + " must not be empty", {}});
  if (scalar_count(trimmed) > max_chars) {
    return fail(ValidationFailure{name, "too_long",
                                  name + " must be at most " + std::to_string(max_chars) + " characters",
                                  static_cast<long long>(max_chars)});
  }
  for (std::size_t pos = 0; pos < trimmed.size();) {
    std::size_t len = 0;
    if (is_control(decode_at(trimmed, pos, len))) {
      return fail(ValidationFailure{name, "control_characters",
                                    name + " must not contain control characters", {}});
    }
    pos += len;
  }
  return std::string(trimmed);
}

Result<std::optional<std::string>, ValidationFailure> normalise_description(
    const std::optional<std::string>& description) {
  if (!description || trim_unicode_whitespace(*description).empty()) return std::optional<std::string>();
  return std::optional<std::string>(RUK_TRY(validate_text_field("description", *description, 500)));
}

}  // namespace ruk::keys
