#include "ruk/core/keys/text_checks.hpp"

#include "ruk/base/unicode_text.hpp"

namespace ruk::keys {

Result<std::string, ValidationFailure> validate_text_field(std::string_view field, std::string_view text,
                                                           std::size_t max_chars) {
  const std::string_view trimmed = ruk::trim_unicode_whitespace(text);
  const std::string name(field);
  if (trimmed.empty()) return fail(ValidationFailure{name, "required", name + " must not be empty", std::nullopt, std::nullopt});
  if (ruk::count_code_points(trimmed) > max_chars) {
    return fail(ValidationFailure{name, "too_long",
                                  name + " must be at most " + std::to_string(max_chars) + " characters",
                                  static_cast<std::int64_t>(max_chars), std::nullopt});
  }
  if (ruk::has_control_characters(trimmed)) {
    return fail(ValidationFailure{name, "control_characters", name + " must not contain control characters", std::nullopt,
                                  std::nullopt});
  }
  return std::string(trimmed);
}

Result<std::optional<std::string>, ValidationFailure> normalise_description(
    const std::optional<std::string>& description) {
  if (!description || ruk::trim_unicode_whitespace(*description).empty()) return std::optional<std::string>();
  return std::optional<std::string>(RUK_TRY(validate_text_field("description", *description, 500)));
}

}  // namespace ruk::keys
