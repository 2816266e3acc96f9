// Sign-in at the external issuer, as browser navigations: GET /v1/auth/login/{slug}/start and
// the issuer's redirect target GET /v1/auth/callback. Every outcome is a 302.
#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/api/http/query.hpp"
#include "ruk/core/identity/issuer_sign_in.hpp"

namespace ruk::api::auth {
namespace {

using identity::LoginFailure;

Response failure_redirect(const LoginFailure& failure, std::vector<std::string> cookies = {}) {
  return sign_in_redirect(identity::login_failure_location(failure), std::move(cookies));
}

Result<Response, ApiError> start_external_login(const Ctx& ctx, const AppState&, Request& request) {
  static constexpr std::string_view kFields[] = {"return_to"};
  auto return_to = RUK_TRY(QueryReader::from_request(request, kFields).optional_string("return_to"));
  auto started = identity::start_issuer_login(*ctx, request.path_param("slug").value_or(""), return_to);
  if (const auto* failure = std::get_if<LoginFailure>(&started)) return failure_redirect(*failure);
  const auto& issuer = std::get<identity::IssuerLoginStarted>(started);
  return sign_in_redirect(issuer.authorize_url, {set_login_cookie(ctx->settings.secure_cookies, issuer.flow_token)});
}

Result<Response, ApiError> oidc_callback(const Ctx& ctx, const AppState&, Request& request) {
  static constexpr std::string_view kFields[] = {"code", "state", "error"};
  auto reader = QueryReader::from_request(request, kFields);
  identity::CallbackQuery query;
  query.code = RUK_TRY(reader.optional_string("code"));
  query.state = RUK_TRY(reader.optional_string("state"));
  query.error = RUK_TRY(reader.optional_string("error"));
  const bool secure = ctx->settings.secure_cookies;
  auto outcome = identity::complete_issuer_callback(*ctx, login_flow_token(request.headers, secure), query);
  std::vector<std::string> cookies{clear_login_cookie(secure)};
  if (auto* signed_in = std::get_if<identity::CallbackSignedIn>(&outcome)) {
    for (auto& c : set_session_cookie(*ctx, request.headers, signed_in->session.organisation_id,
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

std::vector<RouteGroup> external_sign_in_routes(Ctx ctx) {
  return {
      auth_route("GET", "/v1/auth/login/{slug}/start", "startExternalLogin")
          .open()
          .summary("External issuer: starts the authorization code flow (PKCE, state, nonce) on the issuer's\n"
                   "own sign-in page. A browser navigation.")
          .path_param("slug", "Organisation slug")
          .query("return_to", openapi::string_schema(), "Same-origin path to land on after sign-in, e.g. `/users`. Defaults to `/`.")
          .responses(openapi::browser_redirect_responses())
          .handled_by(sign_in_handler(ctx, start_external_login)),
      auth_route("GET", "/v1/auth/callback", "oidcCallback")
          .open()
          .summary("The OIDC redirect URI: redeems the code, validates the ID token and signs the person in.")
          .query("code", openapi::string_schema())
          .query("state", openapi::string_schema())
          .query("error", openapi::string_schema())
          .responses(openapi::browser_redirect_responses())
          .handled_by(sign_in_handler(ctx, oidc_callback)),
  };
}

}  // namespace ruk::api::auth
