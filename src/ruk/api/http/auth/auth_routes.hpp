// The routes of the sign-in and session API under /v1/auth/, handed to the router as one group.
// Handlers share the identity context; each is safe to call from any request thread.
#pragma once

#include <memory>

#include "ruk/api/http/route.hpp"
#include "ruk/core/identity/identity_context.hpp"

namespace ruk::api {
class AppState;
class RouteRegistry;
}  // namespace ruk::api

namespace ruk::api::auth {

[[nodiscard]] RouteGroup auth_routes(std::shared_ptr<const identity::IdentityContext> ctx);

// Wires the identity area into the server while it is being assembled (before the router is
// built): the session resolver and issuer-token verifier of the principal, the identity
// provider, and the sign-in routes.
void install_identity(AppState& state, RouteRegistry& routes, std::shared_ptr<const identity::IdentityContext> ctx);

}  // namespace ruk::api::auth
