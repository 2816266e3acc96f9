// Redaction of outside texts before they reach error messages and logs: quoted values, e-mail
// addresses, IP addresses and long numbers are masked, identifiers kept, the length bounded.
// A pure function; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace ruk::telemetry {

[[nodiscard]] std::string redact_text(std::string_view text);

// Writes one run of digits and dots, masking it when it is an IPv4 address ("a.b.c.0").
void mask_ipv4_token(std::string_view token, std::string& out);

}  // namespace ruk::telemetry
