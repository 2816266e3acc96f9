// Checks of names and descriptions typed by people: trimming of Unicode white space, length in
// Unicode scalar values and refusal of control characters. Pure; safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/keys/validation_failure.hpp"

namespace ruk::keys {

// The trimmed text, or: reason "required" when nothing is left; "too_long" (with `max`) beyond
// `max_chars`; "control_characters" for a code point below 32 or from 127 to 159 inside.
[[nodiscard]] Result<std::string, ValidationFailure> validate_text_field(std::string_view field,
                                                                          std::string_view text,
                                                                          std::size_t max_chars);

// Absent stays absent; blank becomes absent; otherwise validate_text_field with 500 characters.
[[nodiscard]] Result<std::optional<std::string>, ValidationFailure> normalise_description(
    const std::optional<std::string>& description);

}  // namespace ruk::keys
