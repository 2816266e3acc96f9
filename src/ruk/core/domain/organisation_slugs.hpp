// The rules of organisation slugs that self-serve sign-up and the slug check share: the text is
// trimmed and lower-cased, must be 3 to 40 characters of a-z, 0-9 and "-" without a "-" at either
// end, and must not be one of the reserved names. Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace ruk::domain {

enum class SlugRefusal : std::uint8_t { kInvalid, kReserved };

// Only a-z, 0-9 and "-", `min` to `max` characters long, neither first nor last a "-".
[[nodiscard]] bool is_slug_shaped(std::string_view text, std::size_t min, std::size_t max);

// The trimmed (Unicode white space), lower-cased (full Unicode lower-casing) text.
[[nodiscard]] std::string normalise_slug(std::string_view text);

// The normalised slug, or why it can't be one.
[[nodiscard]] std::variant<std::string, SlugRefusal> check_organisation_slug(std::string_view text);

[[nodiscard]] bool is_reserved_slug(std::string_view slug);

}  // namespace ruk::domain
