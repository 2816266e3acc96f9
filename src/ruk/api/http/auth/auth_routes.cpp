#include "ruk/api/http/auth/auth_routes.hpp"

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/auth/identity_services.hpp"
#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/api/http/router.hpp"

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

void install_identity(AppState& state, RouteRegistry& routes, std::shared_ptr<const identity::IdentityContext> ctx) {
  state.core.identity = ctx->provider;
  state.core.sessions = std::make_shared<IdentitySessionResolver>(ctx);
  state.core.issuer_tokens = std::make_shared<OidcTokenVerifier>(ctx);
  routes.add(auth_routes(std::move(ctx)));
}

}  // namespace ruk::api::auth
