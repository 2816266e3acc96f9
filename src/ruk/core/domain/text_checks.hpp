// Checks of what people type into organisations, spaces and members: names and other short texts
// (trimmed of Unicode white space, lengths in Unicode scalar values, no control characters),
// space descriptions, space and brand colours, and e-mail addresses. Each answers the normalised
// value or the refused input. Pure; safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/core/domain/space_error.hpp"

namespace ruk::domain {

// The trimmed text, or: reason "required" when nothing is left ("<field> must not be empty");
// "too_long" with `max` beyond `max_chars` ("<field> must be at most <max> characters");
// "control_characters" for any code point below U+0020 or in U+007F..U+009F, tab and line feed
// included ("<field> must not contain control characters").
[[nodiscard]] SpaceResult<std::string> validate_text_field(std::string_view field, std::string_view text,
                                                           std::size_t max_chars);

inline constexpr std::size_t kSpaceNameMax = 80;
inline constexpr std::size_t kSpaceDescriptionMax = 500;

// The trimmed description (the empty text is valid): "too_long" beyond 500 characters, or
// "control_characters" for a control character other than tab and line feed.
[[nodiscard]] SpaceResult<std::string> validate_space_description(std::string_view text);

// "#rrggbb" (hex digits of either case) or a token of at most 32 bytes of a-z, 0-9 and "-";
// trimmed and answered with ASCII letters lower-cased. Otherwise field "colour", reason
// "invalid_colour", "colour must be #rrggbb or a colour token name".
[[nodiscard]] SpaceResult<std::string> validate_space_colour(std::string_view text);

// The trimmed brand colour lower-cased, none for an empty text (the colour is cleared), or 422
// "validation_failed" "brand_color must look like #1a7f4b" (no field or reason).
[[nodiscard]] SpaceResult<std::optional<std::string>> check_brand_color(std::string_view text);

struct ValidEmail {
  std::string email;  // trimmed
  std::string lower;  // lower-cased
};

// At most 254 bytes, exactly one "@" with text before it and a "." after it (not right after the
// "@"), no white space, control character or "/"; else field "email", reason "invalid_email",
// "email is not a valid address".
[[nodiscard]] SpaceResult<ValidEmail> validate_email(std::string_view text);

}  // namespace ruk::domain
