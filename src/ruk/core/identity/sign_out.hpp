// Ending sessions: signing out of one (with the issuer's end-session address to go on to), and
// dropping the sessions a browser's cookies replace. Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/core/identity/auth_error.hpp"
#include "ruk/core/identity/identity_context.hpp"

namespace ruk::identity {

struct SignedOut {
  // The issuer's end-session address with the client, the return address and the ID token hint;
  // none when no session was found or the issuer has no such endpoint.
  std::optional<std::string> logout_url;
};

// Ends the session behind the token (nothing when there is none).
[[nodiscard]] Result<SignedOut, AuthError> sign_out(const IdentityContext& ctx, std::string_view token);

// Ends the session behind the token when it still exists; a failure is dropped (the browser's
// cookie for it is being replaced or cleared anyway).
void drop_session(const IdentityContext& ctx, std::string_view token);

}  // namespace ruk::identity
