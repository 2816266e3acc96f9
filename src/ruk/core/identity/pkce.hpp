// PKCE (RFC 7636) with the S256 method, and the random URL-safe texts of sign-in secrets.
// Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ruk::identity {

// n random bytes as URL-safe base64 without padding.
[[nodiscard]] std::string random_url_text(std::size_t n);

// 32 random bytes as URL-safe base64 without padding: 43 characters. Session, flow and grant tokens.
[[nodiscard]] std::string random_url_token();

// URL-safe base64 (no padding) of the SHA-256 of the verifier's text: 43 characters.
[[nodiscard]] std::string pkce_challenge(std::string_view verifier);

// 43 to 128 characters of A-Z, a-z, 0-9, "-", ".", "_", "~".
[[nodiscard]] bool is_valid_pkce_verifier(std::string_view verifier);

// Exactly 43 characters that decode as URL-safe base64 without padding to exactly 32 bytes.
[[nodiscard]] bool is_s256_challenge(std::string_view challenge);

}  // namespace ruk::identity
