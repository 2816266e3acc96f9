#include "ruk/core/identity/auth_request.hpp"

#include "ruk/core/identity/pkce.hpp"

namespace ruk::identity {

AuthRequest new_auth_request(std::vector<std::string> scopes) {
  return AuthRequest{
      .state = random_url_text(24),
      .nonce = random_url_text(24),
      .pkce_verifier = random_url_text(48),
      .scopes = std::move(scopes),
      .reauthenticate = false,
  };
}

}  // namespace ruk::identity
