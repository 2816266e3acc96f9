#include "ruk/core/domain/text_checks.hpp"

#include <unicode/utf8.h>

#include <algorithm>

#include "ruk/base/email_address.hpp"
#include "ruk/base/unicode_text.hpp"

namespace ruk::domain {

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_hex_colour(std::string_view text) {
  return text.size() == 7 && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), is_hex);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Control characters other than tab and line feed.
bool has_description_controls(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c == '\t' || c == '\n') continue;
    if ((c >= 0 && c < 0x20) || (c >= 0x7F && c <= 0x9F)) return true;
  }
  return false;
}

std::vector<ErrorDetail> max_detail(std::size_t max) {
  return {ErrorDetail{"max", static_cast<std::int64_t>(max)}};
}

}  // namespace

SpaceResult<std::string> validate_text_field(std::string_view field, std::string_view text, std::size_t max_chars) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  const std::string name(field);
  if (trimmed.empty()) return fail(SpaceError::invalid(name, "required", name + " must not be empty"));
  if (count_code_points(trimmed) > max_chars) {
    return fail(SpaceError::invalid(name, "too_long",
                                    name + " must be at most " + std::to_string(max_chars) + " characters",
                                    max_detail(max_chars)));
  }
  if (has_control_characters(trimmed)) {
    return fail(SpaceError::invalid(name, "control_characters", name + " must not contain control characters"));
  }
  return std::string(trimmed);
}

SpaceResult<std::string> validate_space_description(std::string_view text) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (count_code_points(trimmed) > kSpaceDescriptionMax) {
    return fail(SpaceError::invalid("description", "too_long",
                                    "description must be at most " + std::to_string(kSpaceDescriptionMax) +
                                        " characters",
                                    max_detail(kSpaceDescriptionMax)));
  }
  if (has_description_controls(trimmed)) {
    return fail(
        SpaceError::invalid("description", "control_characters", "description must not contain control characters"));
  }
  return std::string(trimmed);
}

SpaceResult<std::string> validate_space_colour(std::string_view text) {
  const std::string_view colour = trim_unicode_whitespace(text);
  const bool token = !colour.empty() && colour.size() <= 32 && std::all_of(colour.begin(), colour.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
  if (!is_hex_colour(colour) && !token) {
    return fail(SpaceError::invalid("colour", "invalid_colour", "colour must be #rrggbb or a colour token name"));
  }
  return ascii_lower(colour);
}

SpaceResult<std::optional<std::string>> check_brand_color(std::string_view text) {
  const std::string_view colour = trim_unicode_whitespace(text);
  if (colour.empty()) return std::optional<std::string>();
  if (!is_hex_colour(colour)) return fail(SpaceError::invalid("", "", "brand_color must look like #1a7f4b"));
  return std::optional<std::string>(ascii_lower(colour));
}

SpaceResult<ValidEmail> validate_email(std::string_view text) {
  auto address = parse_email_address(text);
  if (!address) return fail(SpaceError::invalid("email", "invalid_email", "email is not a valid address"));
  return ValidEmail{std::move(address->address), std::move(address->lower)};
}

}  // namespace ruk::domain
