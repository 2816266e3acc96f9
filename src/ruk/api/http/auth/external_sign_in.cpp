// Sign-in at the external issuer, as browser navigations: GET /v1/auth/login/{slug}/start and
// the issuer's redirect target GET /v1/auth/callback. Every outcome is a 302.
#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/api/http/auth/sign_in_answers.hpp"
#include "ruk/api/http/query.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/identity/issuer_sign_in.hpp"
#include "ruk/core/identity/login_flows.hpp"
#include "ruk/core/identity/oidc_client.hpp"
#include "ruk/core/identity/pkce.hpp"
#include "ruk/core/identity/sign_in_text.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::api::auth {
namespace {

using identity::IdentityContext;
using identity::LoginFailure;

Response failure_redirect(const LoginFailure& failure, std::vector<std::string> cookies = {}) {
  return sign_in_redirect(identity::login_failure_location(failure), std::move(cookies));
}

Result<Response, ApiError> start_external_login(const IdentityContext& ctx, Request& request) {
  static constexpr std::string_view kFields[] = {"return_to"};
  auto return_to = RUK_TRY(QueryReader::from_request(request, kFields).optional_string("return_to"));
  const std::string slug = unicode_lower(request.path_param("slug").value_or(""));
  auto path = identity::safe_return_path(return_to ? std::optional<std::string_view>(*return_to) : std::nullopt);
  if (!path) return failure_redirect(LoginFailure::for_organisation(slug, "invalid_return_to"));
  auto organisation = ctx.stores->organisation_store->get_organisation_by_slug(identity::normalise_identifier(slug));
  if (!organisation) return failure_redirect(LoginFailure::for_organisation(slug, "sso_failed"));
  if (!*organisation) return failure_redirect(LoginFailure::for_organisation(std::nullopt, "organisation_not_found"));
  if (ctx.settings.mode != identity::AuthMode::kExternal) {
    return failure_redirect(LoginFailure::for_organisation(slug, "sso_failed"));
  }
  auto auth_request = identity::new_auth_request(ctx.settings.scopes);
  auto url = ctx.oidc->authorize_url(auth_request);
  if (!url) return failure_redirect(LoginFailure::for_organisation(slug, "sso_failed"));
  auto flow = identity::new_login_flow((*organisation)->id, *path, ctx.now().unix_seconds());
  flow.auth_request = std::move(auth_request);
  const std::string token = identity::random_url_token();
  if (!identity::save_login_flow(ctx, token, flow)) {
    return failure_redirect(LoginFailure::for_organisation(slug, "sso_failed"));
  }
  return sign_in_redirect(*url, {identity::set_login_cookie(ctx.settings.secure_cookies, token)});
}

Result<Response, ApiError> oidc_callback(const IdentityContext& ctx, Request& request) {
  static constexpr std::string_view kFields[] = {"code", "state", "error"};
  auto reader = QueryReader::from_request(request, kFields);
  identity::CallbackQuery query;
  query.code = RUK_TRY(reader.optional_string("code"));
  query.state = RUK_TRY(reader.optional_string("state"));
  query.error = RUK_TRY(reader.optional_string("error"));
  const bool secure = ctx.settings.secure_cookies;
  auto outcome =
      identity::complete_issuer_callback(ctx, identity::login_flow_token(request.headers, secure), query);
  std::vector<std::string> cookies{identity::clear_login_cookie(secure)};
  if (auto* signed_in = std::get_if<identity::CallbackSignedIn>(&outcome)) {
    for (auto& c : set_session_cookie(ctx, request.headers, signed_in->session.organisation_id,
                                      signed_in->session.token, signed_in->session.lifetime_minutes)) {
      cookies.push_back(std::move(c));
    }
    return sign_in_redirect(signed_in->return_to, std::move(cookies));
  }
  if (auto* returned = std::get_if<identity::CallbackReturned>(&outcome)) {
    return sign_in_redirect(returned->return_to, std::move(cookies));
  }
  return failure_redirect(std::get<LoginFailure>(outcome), std::move(cookies));
}

}  // namespace

std::vector<Route> external_sign_in_routes(Ctx ctx) {
  return {
      Route{auth_meta("GET", "/v1/auth/login/{slug}/start", "startExternalLogin",
                      "Starts signing in at the installation's identity issuer.", {}),
            [ctx](const AppState&, Request& request) { return start_external_login(*ctx, request); }},
      Route{auth_meta("GET", "/v1/auth/callback", "oidcCallback",
                      "The OIDC redirect URI: redeems the code, validates the ID token and signs the person in.", {}),
            [ctx](const AppState&, Request& request) { return oidc_callback(*ctx, request); }},
  };
}

}  // namespace ruk::api::auth
