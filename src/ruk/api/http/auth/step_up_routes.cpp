// Confirming it's the person again: POST /v1/auth/step-up/password, /totp, /passkey/start,
// /passkey/finish and GET /v1/auth/step-up/issuer.
#include <boost/json.hpp>

#include "ruk/api/http/auth/auth_bodies.hpp"
#include "ruk/api/http/auth/auth_errors.hpp"
#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/api/http/auth/step_up_guard.hpp"
#include "ruk/api/http/query.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/identity/step_up_confirmation.hpp"

namespace ruk::api::auth {
namespace {

using identity::StepUpMethod;

// Step-up answers carry no sign-in state: they go without cache-control.
constexpr bool kCacheable = false;

// What a step-up starts from: the signed-in caller, then the body.
template <class Body = NoBody>
Result<std::pair<Principal, SignInCall<Body>>, ApiError> open_step_up(const Ctx& ctx, const AppState& state,
                                                                     Request& request) {
  auto principal = RUK_TRY(principal_from_request(request, state));
  auto call = RUK_TRY(open_sign_in<Body>(*ctx, request));
  return std::pair{std::move(principal), std::move(call)};
}

Response confirmed(const Request& request, const Result<void, identity::AuthError>& result) {
  if (!result) return sign_in_refusal(request, result.error(), kCacheable);
  return Response::empty(204);
}

Result<Response, ApiError> step_up_with_password(const Ctx& ctx, const AppState& state, Request& request) {
  auto [principal, call] = RUK_TRY(open_step_up<StepUpPassword>(ctx, state, request));
  return confirmed(request, identity::confirm_with_secret(*ctx, step_up_caller(principal), call.client,
                                                          StepUpMethod::kPassword,
                                                          identity::check::Password{call.body.password}));
}

Result<Response, ApiError> step_up_with_totp(const Ctx& ctx, const AppState& state, Request& request) {
  auto [principal, call] = RUK_TRY(open_step_up<CodeInput>(ctx, state, request));
  return confirmed(request, identity::confirm_with_secret(*ctx, step_up_caller(principal), call.client,
                                                          StepUpMethod::kTotp,
                                                          identity::check::TotpCode{call.body.code}));
}

Result<Response, ApiError> start_passkey_step_up(const Ctx& ctx, const AppState& state, Request& request) {
  auto [principal, call] = RUK_TRY(open_step_up(ctx, state, request));
  auto options = identity::start_passkey_step_up(*ctx, step_up_caller(principal));
  if (!options) return sign_in_refusal(request, options.error(), kCacheable);
  return Response::json(200, json::write(boost::json::object{{"public_key", std::move(*options)}}));
}

Result<Response, ApiError> finish_passkey_step_up(const Ctx& ctx, const AppState& state, Request& request) {
  auto [principal, call] = RUK_TRY(open_step_up<PasskeyAssertion>(ctx, state, request));
  return confirmed(request,
                   identity::finish_passkey_step_up(*ctx, step_up_caller(principal), call.body.credential));
}

Result<Response, ApiError> start_issuer_step_up(const Ctx& ctx, const AppState& state, Request& request) {
  auto [principal, call] = RUK_TRY(open_step_up(ctx, state, request));
  const auto caller = step_up_caller(principal);
  // The method is checked before the query is read, so a refused caller learns nothing more.
  if (auto checked = identity::check_step_up_method(*ctx, caller, StepUpMethod::kIssuer); !checked) {
    return sign_in_refusal(request, checked.error(), kCacheable);
  }
  auto return_to = RUK_TRY(QueryReader::from_text(request.query().value_or("")).optional_string("return_to"));
  auto started = identity::start_issuer_step_up(*ctx, caller, return_to);
  if (!started) return sign_in_refusal(request, started.error(), kCacheable);
  Response response = Response::empty(302);
  response.headers.add("location", started->authorize_url);
  response.headers.add("set-cookie", set_login_cookie(ctx->settings.secure_cookies, started->flow_token));
  return response;
}

}  // namespace

std::vector<RouteGroup> step_up_routes(Ctx ctx) {
  return {
      auth_route("POST", "/v1/auth/step-up/password", "stepUpWithPassword")
          .summary("Confirms it's the person with their password before a step-up action (`step_up_required`).")
          .json_body("StepUpPassword")
          .responses(openapi::step_up_confirm_responses())
          .handled_by(sign_in_handler(ctx, step_up_with_password)),
      auth_route("POST", "/v1/auth/step-up/totp", "stepUpWithTotp")
          .summary("Confirms it's the person with a code from their authenticator app before a step-up action.")
          .json_body("CodeInput")
          .responses({standard_503(), bare_answer(204, "Confirmed: step-up actions are allowed for the next 10 minutes"),
                      error_answer(401, "`unauthenticated`; `invalid_code`: the code is wrong or has expired, or the "
                                        "person has no authenticator app"),
                      error_answer(403, "`session_required`, `invalid_origin`"),
                      error_answer(422, "`unsupported`: not a step-up method of this installation; `invalid_body`"),
                      error_answer(429, "`rate_limited`"), error_answer(503, "`identity_unavailable`"), standard_500()})
          .handled_by(sign_in_handler(ctx, step_up_with_totp)),
      auth_route("POST", "/v1/auth/step-up/passkey/start", "startPasskeyStepUp")
          .summary("Starts confirming it's the person with a passkey.")
          .responses({standard_503(), json_answer(200, "The WebAuthn challenge, valid for 5 minutes", "PasskeyOptions"),
                      standard_401(), error_answer(403, "`session_required`, `invalid_origin`"),
                      error_answer(409, "`no_passkey`: the person has none; add one under account security"),
                      error_answer(422, "`unsupported`"), error_answer(503, "`identity_unavailable`"), standard_500()})
          .handled_by(sign_in_handler(ctx, start_passkey_step_up)),
      auth_route("POST", "/v1/auth/step-up/passkey/finish", "finishPasskeyStepUp")
          .summary("Answers the passkey challenge of `startPasskeyStepUp`.")
          .json_body("PasskeyAssertion")
          .responses(openapi::step_up_confirm_responses())
          .handled_by(sign_in_handler(ctx, finish_passkey_step_up)),
      auth_route("GET", "/v1/auth/step-up/issuer", "startIssuerStepUp")
          .summary("External issuer: confirms it's the person by signing in again at the issuer. A browser\n"
                   "navigation.")
          .query("return_to", openapi::string_schema(), "Same-origin path to land on after sign-in, e.g. `/users`. Defaults to `/`.")
          .responses({standard_503(),
                      bare_answer(302, "To the issuer's sign-in page (`prompt=login`, `max_age=0`). The callback returns "
                                       "to `return_to`, with `step_up_error=<code>` when the sign-in wasn't fresh "
                                       "(`step_up_not_fresh`), was another account (`step_up_other_account`), was "
                                       "cancelled (`step_up_denied`) or failed (`step_up_failed`)"),
                      standard_401(), error_answer(403, "`session_required`"),
                      error_answer(422, "`unsupported`: only with an external issuer; `validation_failed`: `return_to` is "
                                        "not a same-origin path"),
                      error_answer(503, "`identity_unavailable`"), standard_500()})
          .handled_by(sign_in_handler(ctx, start_issuer_step_up)),
  };
}

}  // namespace ruk::api::auth
