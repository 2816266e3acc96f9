// Sign-in by e-mailed link: POST /v1/auth/login/magic-link and /v1/auth/login/magic-link/verify.
#include <boost/json.hpp>

#include "ruk/api/http/auth/auth_bodies.hpp"
#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/identity/magic_link_sign_in.hpp"

namespace ruk::api::auth {
namespace {

Result<Response, ApiError> request_magic_link(const Ctx& ctx, const AppState&, Request& request) {
  auto call = RUK_TRY(open_sign_in<EmailLogin>(*ctx, request));
  const EmailLogin& body = call.body;
  auto requested = identity::request_magic_link(
      ctx, call.client, {body.organisation_slug, body.email, body.return_to, body.code_challenge});
  if (!requested) return sign_in_refusal(request, requested.error());
  // The same answer whether or not the address belongs to someone.
  if (requested->for_app) {
    return no_store_json(202, json::write(boost::json::object{{"flow_token", requested->flow_token}}));
  }
  Response response = no_store_json(202, "{}");
  response.headers.add("set-cookie", set_login_cookie(ctx->settings.secure_cookies, requested->flow_token));
  return response;
}

Result<Response, ApiError> verify_magic_link(const Ctx& ctx, const AppState&, Request& request) {
  auto call = RUK_TRY(open_sign_in<MagicLinkVerify>(*ctx, request));
  return sign_in_step_answer(*ctx, request,
                             identity::verify_magic_link(*ctx, call.client, call.flow_token,
                                                         call.body.organisation_slug, call.body.code));
}

}  // namespace

std::vector<RouteGroup> magic_link_routes(Ctx ctx) {
  return {
      auth_route("POST", "/v1/auth/login/magic-link", "requestMagicLink")
          .open()
          .summary("Emails a single-use sign-in link valid for 15 minutes.")
          .json_body("EmailLogin")
          .responses({standard_503(),
                      json_answer(202,
                                  "The link is on its way if the address belongs to someone in the organisation; the "
                                  "same answer otherwise. Sets the flow cookie that binds the link to this browser, or, "
                                  "for a native app's request, answers with the `flow_token` that binds it to the app",
                                  "MagicLinkSent"),
                      error_answer(403, "`method_disabled`"), error_answer(422, "`invalid_body`"),
                      error_answer(429, "`rate_limited`"),
                      error_answer(503, "`email_unavailable` (email isn't configured) or `identity_unavailable`"),
                      standard_500()})
          .handled_by(sign_in_handler(ctx, request_magic_link)),
      auth_route("POST", "/v1/auth/login/magic-link/verify", "verifyMagicLink")
          .open()
          .summary("The \"Continue signing in\" button of a magic link. Only a POST uses the link, so email\n"
                   "scanners that open it don't.")
          .json_body("MagicLinkVerify")
          .responses({standard_503(), json_answer(200, "Signed in, or the second factor comes next", "LoginProgress"),
                      error_answer(401, "`link_invalid`: expired, used or wrong"),
                      error_answer(403, "The organisation's policy refused the session"),
                      error_answer(409, "`link_other_browser`: the link was requested in another browser or app (no or "
                                        "another flow cookie or `Ruk-Login-Flow`)"),
                      error_answer(422, "`invalid_body`"), error_answer(429, "`rate_limited`"),
                      error_answer(503, "`identity_unavailable`"), standard_500()})
          .handled_by(sign_in_handler(ctx, verify_magic_link)),
  };
}

}  // namespace ruk::api::auth
