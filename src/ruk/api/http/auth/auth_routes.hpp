// The routes of the sign-in and session API under /v1/auth/, in the order the API lists them.
// Handlers share the identity context; each is safe to call from any request thread.
#pragma once

#include <memory>
#include <vector>

#include "ruk/api/http/route.hpp"
#include "ruk/core/identity/identity_context.hpp"

namespace ruk::api {
class AppState;
}  // namespace ruk::api

namespace ruk::api::auth {

// Password, magic link, passkey, second factor, invitations and password reset.
[[nodiscard]] std::vector<RouteGroup> sign_in_routes(std::shared_ptr<const identity::IdentityContext> ctx);
// Single sign-on, the external issuer, sign-out, device sessions, step-up and the native grant.
[[nodiscard]] std::vector<RouteGroup> session_routes(std::shared_ptr<const identity::IdentityContext> ctx);

// Wires the identity area into the server while it is being assembled (before the router is
// built): the session resolver and issuer-token verifier of the principal, and the identity
// provider.
void install_identity(AppState& state, std::shared_ptr<const identity::IdentityContext> ctx);

}  // namespace ruk::api::auth
