// Unicode helpers for texts people type: white-space trimming, counting scalar values, control
// characters and full case mappings (through ICU). Each maximal invalid UTF-8 sequence counts as one
// U+FFFD, everywhere (the one lossy decoder of the code base).
// Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ruk {

[[nodiscard]] bool is_valid_utf8(std::string_view text);
// Trims characters with the Unicode White_Space property from both ends.
[[nodiscard]] std::string_view trim_unicode_whitespace(std::string_view text);
// The number of Unicode scalar values (an invalid sequence counts as one).
[[nodiscard]] std::size_t count_code_points(std::string_view text);
// Code points below U+0020 or in U+007F..U+009F.
[[nodiscard]] bool has_control_characters(std::string_view text);
[[nodiscard]] bool has_unicode_whitespace(std::string_view text);
// Full Unicode lower-casing (root locale).
[[nodiscard]] std::string unicode_lower(std::string_view text);
// The first code point replaced by its full upper-case mapping; the rest unchanged.
[[nodiscard]] std::string capitalise_first(std::string_view text);
// The first `n` code points.
[[nodiscard]] std::string first_code_points(std::string_view text, std::size_t n);
// Each maximal invalid UTF-8 sequence replaced by one U+FFFD.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

}  // namespace ruk
