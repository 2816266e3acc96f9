// The application/x-www-form-urlencoded serialisation of query strings, token request bodies and
// e-mailed links. Stateless.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ruk {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// Splits at "&", then at the first "="; decodes "+" and percent escapes (a malformed escape stays
// as written, as browsers do; invalid UTF-8 becomes U+FFFD). Empty pieces are skipped.
[[nodiscard]] FormPairs parse_form_urlencoded(std::string_view query);

// One component: ASCII letters, digits and "*-._" stay, a space becomes "+", every other byte
// "%XX" (upper-case hex).
[[nodiscard]] std::string form_urlencode(std::string_view text);

// name=value pairs, each side encoded, joined with "&".
[[nodiscard]] std::string write_form_urlencoded(const FormPairs& pairs);

}  // namespace ruk
