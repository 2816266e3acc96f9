// The routes of the sign-in and session API under /v1/auth/, handed to the router as one group.
// Handlers share the identity context; each is safe to call from any request thread.
#pragma once

#include <memory>

#include "ruk/api/http/route.hpp"
#include "ruk/core/identity/identity_context.hpp"

namespace ruk::api::auth {

[[nodiscard]] RouteGroup auth_routes(std::shared_ptr<const identity::IdentityContext> ctx);

}  // namespace ruk::api::auth
