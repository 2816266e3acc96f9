#include "ruk/base/email_address.hpp"

#include <algorithm>

#include "ruk/base/unicode_text.hpp"

namespace ruk {

std::optional<EmailAddress> parse_email_address(std::string_view text) {
  const std::string_view t = trim_unicode_whitespace(text);
  if (t.size() > 254) return std::nullopt;
  const auto at = t.find('@');
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  if (at + 1 >= t.size() || t[at + 1] == '.' || t.find('.', at + 1) == std::string_view::npos) return std::nullopt;
  if (has_unicode_whitespace(t) || has_control_characters(t) || t.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  if (std::count(t.begin(), t.end(), '@') != 1) return std::nullopt;
  return EmailAddress{std::string(t), unicode_lower(t)};
}

}  // namespace ruk
