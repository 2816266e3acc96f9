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

std::vector<Route> magic_link_routes(Ctx ctx) {
  return {
      auth_route(ctx, "POST", "/v1/auth/login/magic-link", "requestMagicLink",
                 "Emails a single-use sign-in link valid for 15 minutes.", {403, 422, 429, 503}, request_magic_link),
      auth_route(ctx, "POST", "/v1/auth/login/magic-link/verify", "verifyMagicLink",
                 "Continues signing in with the code of a magic link.", {401, 403, 409, 422, 429, 503},
                 verify_magic_link),
  };
}

}  // namespace ruk::api::auth
