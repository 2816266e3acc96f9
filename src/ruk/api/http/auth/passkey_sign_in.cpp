// Passkey sign-in: POST /v1/auth/login/passkey/options and /v1/auth/login/passkey/verify.
#include "ruk/api/http/auth/auth_bodies.hpp"
#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/core/identity/passkey_sign_in.hpp"

namespace ruk::api::auth {
namespace {

Result<Response, ApiError> start_passkey_login(const Ctx& ctx, const AppState&, Request& request) {
  auto call = RUK_TRY(open_sign_in<EmailLogin>(*ctx, request));
  // Known and unknown people take the same minimum time to answer: every answer is held back
  // until then (a timer delivers it).
  const auto deadline = std::chrono::steady_clock::now() + ctx->settings.min_refusal_time;
  const EmailLogin& body = call.body;
  auto started = identity::start_passkey_login(
      *ctx, call.client, {body.organisation_slug, body.email, body.return_to, body.code_challenge});
  Response response;
  if (!started) {
    response = sign_in_refusal(request, started.error());
  } else {
    response = no_store_json(200, started->options_json);
    response.headers.add("set-cookie", set_login_cookie(ctx->settings.secure_cookies, started->flow_token));
  }
  response.not_before = deadline;
  return response;
}

Result<Response, ApiError> finish_passkey_login(const Ctx& ctx, const AppState&, Request& request) {
  auto call = RUK_TRY(open_sign_in<PasskeyAssertion>(*ctx, request));
  return sign_in_step_answer(*ctx, request,
                             identity::finish_passkey_login(*ctx, call.flow_token, call.body.credential));
}

}  // namespace

std::vector<RouteGroup> passkey_sign_in_routes(Ctx ctx) {
  return {
      auth_route("POST", "/v1/auth/login/passkey/options", "startPasskeyLogin")
          .open()
          .summary("Starts a passkey sign-in (identifier first: the issuer needs to know the person).")
          .json_body("EmailLogin")
          .responses({standard_503(),
                      json_answer(200, "The WebAuthn challenge (an unanswerable one for unknown addresses). Sets the "
                                       "flow cookie",
                                  "PasskeyOptions"),
                      error_answer(403, "`method_disabled`"), error_answer(422, "`invalid_body`"),
                      error_answer(429, "`rate_limited`"), error_answer(503, "`identity_unavailable`"), standard_500()})
          .handled_by(sign_in_handler(ctx, start_passkey_login)),
      auth_route("POST", "/v1/auth/login/passkey/verify", "finishPasskeyLogin")
          .open()
          .summary("Answers the passkey challenge of `startPasskeyLogin`.")
          .json_body("PasskeyAssertion")
          .responses(openapi::login_step_responses())
          .handled_by(sign_in_handler(ctx, finish_passkey_login)),
  };
}

}  // namespace ruk::api::auth
