#include "ruk/core/identity/pkce.hpp"

#include <vector>

#include "ruk/base/tokens.hpp"

namespace ruk::identity {

std::string random_url_text(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  random_bytes(bytes);
  return base64url_encode(bytes);
}

std::string random_url_token() { return random_url_text(32); }

std::string pkce_challenge(std::string_view verifier) {
  auto digest = sha256(verifier);
  return base64url_encode(digest);
}

bool is_valid_pkce_verifier(std::string_view verifier) {
  if (verifier.size() < 43 || verifier.size() > 128) return false;
  for (char c : verifier) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == '_' || c == '~';
    if (!ok) return false;
  }
  return true;
}

bool is_s256_challenge(std::string_view challenge) {
  if (challenge.size() != 43) return false;
  auto decoded = base64url_decode(challenge);
  return decoded && decoded->size() == 32;
}

}  // namespace ruk::identity
