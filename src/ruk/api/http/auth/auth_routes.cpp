#include "ruk/api/http/auth/auth_routes.hpp"

#include "ruk/api/http/auth/route_parts.hpp"

namespace ruk::api::auth {

RouteGroup auth_routes(std::shared_ptr<const identity::IdentityContext> ctx) {
  RouteGroup group;
  for (auto part : {device_session_routes, native_sign_in_routes, password_sign_in_routes, step_up_routes,
                    logout_routes}) {
    for (auto& route : part(ctx)) group.push_back(std::move(route));
  }
  return group;
}

}  // namespace ruk::api::auth
