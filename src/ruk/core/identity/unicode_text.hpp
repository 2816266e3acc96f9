// The Unicode text rules of sign-in input: trimming white space, full lower-casing, counting
// characters. On ICU; pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ruk::identity {

// Removes Unicode white space (White_Space property) from both ends.
[[nodiscard]] std::string trim_unicode(std::string_view text);

// Full Unicode lower-casing (root locale), e.g. for slugs and e-mail addresses.
[[nodiscard]] std::string lower_unicode(std::string_view text);

// Trims, then lower-cases: how slugs and addresses of sign-in bodies are compared.
[[nodiscard]] std::string normalise_identifier(std::string_view text);

// The number of Unicode scalar values (an invalid byte counts as one).
[[nodiscard]] std::size_t count_scalars(std::string_view text);

// Whether any character is a control character (U+0000-U+001F, U+007F-U+009F) or Unicode white space.
[[nodiscard]] bool has_control_or_whitespace(std::string_view text);

}  // namespace ruk::identity
