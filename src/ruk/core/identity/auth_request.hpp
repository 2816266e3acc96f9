// The issuer authorisation request of a sign-in or step-up in progress: state, nonce, PKCE
// verifier, scopes and the re-authentication flag. A value type.
#pragma once

#include <string>
#include <vector>

namespace ruk::identity {

struct AuthRequest {
  std::string state;          // 24 random bytes, URL-safe base64: 32 characters
  std::string nonce;          // 24 random bytes: 32 characters
  std::string pkce_verifier;  // 48 random bytes: 64 characters
  std::vector<std::string> scopes;
  bool reauthenticate = false;

  friend bool operator==(const AuthRequest&, const AuthRequest&) = default;
};

// Fresh random state, nonce and verifier for the given scopes; reauthenticate off.
[[nodiscard]] AuthRequest new_auth_request(std::vector<std::string> scopes);

}  // namespace ruk::identity
