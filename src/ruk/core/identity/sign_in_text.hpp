// Small text rules of the sign-in flows: organisation slugs, password length, the WebAuthn
// relying party id, the enrolment address shown to authenticator apps and the code and state
// of an issuer callback URL. Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ruk/base/result.hpp"

namespace ruk::identity {

// Trims Unicode white space, then lower-cases: how slugs and addresses of sign-in bodies compare.
[[nodiscard]] std::string normalise_identifier(std::string_view text);

// Whether text has invalid UTF-8, a control character (U+0000-U+001F, U+007F-U+009F) or white space.
[[nodiscard]] bool has_control_or_whitespace(std::string_view text);

enum class SlugProblem { kTaken, kReserved, kInvalid };

// Trimmed and lower-cased; 3-40 of a-z, 0-9 and "-", not starting or ending with "-", and not
// one of the reserved words.
[[nodiscard]] Result<std::string, SlugProblem> normalise_slug(std::string_view text);

enum class PasswordLengthProblem { kTooShort, kTooLong };
inline constexpr std::size_t kMinPasswordLength = 8;
inline constexpr std::size_t kMaxPasswordLength = 128;

// 8 to 128 Unicode scalar values, counted without trimming.
[[nodiscard]] std::optional<PasswordLengthProblem> password_length_problem(std::string_view password);

// The host of the configured public address in lower case, or "localhost" when it has none.
[[nodiscard]] std::string passkey_rp_id(std::string_view public_address);

// A text form-encoded for the enrolment address, with spaces as "%20" rather than "+".
[[nodiscard]] std::string otpauth_component(std::string_view text);

// The provider's otpauth:// address relabelled for this system: issuer "Ruk" and the account
// label "email (organisation)", every other parameter kept in order. An address that does not
// parse, or has no secret, is answered unchanged.
[[nodiscard]] std::string rewrite_otpauth_uri(std::string_view address, std::string_view organisation_name,
                                              std::string_view email);

// The code and state of a callback URL (the last value of each); nothing unless both occur.
[[nodiscard]] std::optional<std::pair<std::string, std::string>> callback_code_and_state(std::string_view url);

}  // namespace ruk::identity
