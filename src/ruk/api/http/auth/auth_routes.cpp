#include "ruk/api/http/auth/auth_routes.hpp"

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/auth/identity_services.hpp"
#include "ruk/api/http/auth/route_parts.hpp"

namespace ruk::api::auth {

namespace {

std::vector<RouteGroup> joined(std::initializer_list<std::vector<RouteGroup>> parts) {
  std::vector<RouteGroup> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace

std::vector<RouteGroup> sign_in_routes(std::shared_ptr<const identity::IdentityContext> ctx) {
  return joined({password_sign_in_routes(ctx), magic_link_routes(ctx), passkey_sign_in_routes(ctx),
                 second_factor_routes(ctx), invitation_routes(ctx), password_reset_routes(ctx)});
}

std::vector<RouteGroup> session_routes(std::shared_ptr<const identity::IdentityContext> ctx) {
  return joined({organisation_sso_routes(ctx), external_sign_in_routes(ctx), logout_routes(ctx),
                 device_session_routes(ctx), step_up_routes(ctx), native_sign_in_routes(ctx)});
}

void install_identity(AppState& state, std::shared_ptr<const identity::IdentityContext> ctx) {
  state.core.identity = ctx->provider;
  state.core.sessions = std::make_shared<IdentitySessionResolver>(ctx);
  state.core.issuer_tokens = std::make_shared<OidcTokenVerifier>(std::move(ctx));
}

}  // namespace ruk::api::auth
