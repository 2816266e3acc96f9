// The shape of an e-mail address as the server accepts one: trimmed, at most 254 bytes, one "@"
// with a local part before it and a domain with a dot after it, no white space, control
// characters or "/". Pure; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ruk {

struct EmailAddress {
  std::string address;  // trimmed, as written
  std::string lower;    // full Unicode lower-casing
};

// The address, or nothing when the text is not one.
[[nodiscard]] std::optional<EmailAddress> parse_email_address(std::string_view text);

}  // namespace ruk
