#include "ruk/api/http/auth/identity_services.hpp"

#include "ruk/api/http/auth/auth_errors.hpp"
#include "ruk/core/identity/oidc_client.hpp"
#include "ruk/core/identity/sessions.hpp"

namespace ruk::api::auth {

Result<Principal, ApiError> IdentitySessionResolver::session_from_token(const AppState&, std::string_view token) {
  auto caller = RUK_TRY(api_result(identity::session_from_token(*ctx_, token)));
  Principal principal;
  principal.user = std::move(caller.user);
  principal.organisation = std::move(caller.organisation);
  principal.session = std::move(caller.session);
  return principal;
}

bool OidcTokenVerifier::has_api_audience() const { return !ctx_->oidc->config().api_audiences.empty(); }

Result<boost::json::object, std::string> OidcTokenVerifier::validate_issuer_token(std::string_view token) {
  auto claims = ctx_->oidc->verify_token(token, ctx_->oidc->config().api_audiences);
  if (!claims) return fail(claims.error().message);
  return std::move(*claims);
}

}  // namespace ruk::api::auth
