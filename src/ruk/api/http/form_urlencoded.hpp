// application/x-www-form-urlencoded query strings: decoding into (name, value) pairs and encoding
// them back. Stateless.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ruk::api {

// Splits at "&", then at the first "="; decodes "+" and percent escapes (invalid escapes are kept
// as written, invalid UTF-8 becomes U+FFFD). Empty pieces are skipped.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view query);

// Encodes pairs: unreserved bytes (A-Z a-z 0-9 * - . _) as themselves, space as "+", others as %XX.
[[nodiscard]] std::string write_form_urlencoded(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace ruk::api
