// The application/x-www-form-urlencoded byte serialisation used in query strings, token request
// bodies and e-mailed links. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ruk::identity {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// ASCII letters, digits and "*-._" stay, a space becomes "+", every other byte "%XX" (upper-case hex).
[[nodiscard]] std::string form_urlencode(std::string_view text);

// name=value pairs, each side encoded, joined with "&".
[[nodiscard]] std::string form_urlencode(const FormPairs& pairs);

// Reads a query string (without "?") into its pairs: "+" is a space, "%XX" a byte; a malformed
// escape stays as written, as browsers do.
[[nodiscard]] FormPairs form_urldecode(std::string_view query);

}  // namespace ruk::identity
