#include "ruk/api/http/auth/auth_routes.hpp"

#include "ruk/api/http/auth/route_parts.hpp"

namespace ruk::api::auth {

RouteGroup auth_routes(std::shared_ptr<const identity::IdentityContext> ctx) {
  RouteGroup group;
  for (auto part : {device_session_routes, native_sign_in_routes, password_sign_in_routes, step_up_routes,
                    logout_routes, passkey_sign_in_routes, second_factor_routes, password_reset_routes,
                    invitation_routes, magic_link_routes, external_sign_in_routes,
                    organisation_sso_routes}) {
    for (auto& route : part(ctx)) group.push_back(std::move(route));
  }
  return group;
}

}  // namespace ruk::api::auth
