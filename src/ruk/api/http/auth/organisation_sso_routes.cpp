// Single sign-on through an organisation's identity provider, as browser navigations:
// GET /v1/auth/sso/{slug}/{idp_id}/start and GET /v1/auth/sso/intent. Every outcome is a 302.
#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/api/http/query.hpp"
#include "ruk/core/identity/organisation_sso.hpp"

namespace ruk::api::auth {
namespace {

using identity::LoginFailure;

Result<Response, ApiError> start_sso(const Ctx& ctx, const AppState&, Request& request) {
  static constexpr std::string_view kFields[] = {"return_to"};
  auto return_to = RUK_TRY(QueryReader::from_request(request, kFields).optional_string("return_to"));
  auto started = identity::start_sso(*ctx, request.path_param("slug").value_or(""),
                                     std::string(request.path_param("idp_id").value_or("")), return_to);
  if (const auto* failure = std::get_if<LoginFailure>(&started)) {
    return sign_in_redirect(identity::login_failure_location(*failure));
  }
  const auto& sso = std::get<identity::SsoStarted>(started);
  return sign_in_redirect(sso.provider_url, {set_login_cookie(ctx->settings.secure_cookies, sso.flow_token)});
}

Result<Response, ApiError> sso_intent_callback(const Ctx& ctx, const AppState&, Request& request) {
  static constexpr std::string_view kFields[] = {"id", "token", "error"};
  auto reader = QueryReader::from_request(request, kFields);
  identity::SsoCallbackQuery query;
  query.id = RUK_TRY(reader.optional_string("id"));
  query.token = RUK_TRY(reader.optional_string("token"));
  query.error = RUK_TRY(reader.optional_string("error"));
  const bool secure = ctx->settings.secure_cookies;
  auto outcome = identity::complete_sso_intent(*ctx, login_flow_token(request.headers, secure), query);
  if (auto* failed = std::get_if<LoginFailure>(&outcome)) {
    return sign_in_redirect(identity::login_failure_location(*failed), {clear_login_cookie(secure)});
  }
  const auto& done = std::get<identity::SsoCompleted>(outcome);
  const auto& progress = done.outcome.progress;
  std::string location = progress.status == identity::LoginStatus::kSignedIn ? progress.return_to.value_or("/")
                                                                              : "/login/" + done.slug + "?step=mfa";
  return sign_in_redirect(std::move(location), login_outcome_cookies(*ctx, request.headers, done.outcome));
}

}  // namespace

std::vector<RouteGroup> organisation_sso_routes(Ctx ctx) {
  return {
      auth_route("GET", "/v1/auth/sso/{slug}/{idp_id}/start", "startSso")
          .open()
          .summary("\"Continue with {IdP}\": starts the issuer's IdP intent for one of the organisation's\n"
                   "identity providers. A browser navigation, not a fetch.")
          .path_param("slug", "Organisation slug")
          .path_param("idp_id", "Identity provider id")
          .query("return_to", openapi::string_schema(), "Same-origin path to land on after sign-in, e.g. `/users`. Defaults to `/`.")
          .responses(openapi::browser_redirect_responses())
          .handled_by(sign_in_handler(ctx, start_sso)),
      auth_route("GET", "/v1/auth/sso/intent", "ssoIntentCallback")
          .open()
          .summary("Where the issuer sends the browser back from an organisation IdP (`?id&token`). Signs in,\n"
                   "or continues at `/login/{slug}?step=mfa` when the organisation needs a second factor.")
          .query("id", openapi::string_schema(), "The IdP intent id the issuer appended.")
          .query("token", openapi::string_schema())
          .query("error", openapi::string_schema())
          .responses(openapi::browser_redirect_responses())
          .handled_by(sign_in_handler(ctx, sso_intent_callback)),
  };
}

}  // namespace ruk::api::auth
