// The second factor of a sign-in: POST /v1/auth/login/mfa/totp, /totp/setup,
// /passkey/options and /passkey/verify.
#include <boost/json.hpp>

#include "ruk/api/http/auth/auth_bodies.hpp"
#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/identity/second_factor.hpp"

namespace ruk::api::auth {
namespace {

Result<Response, ApiError> verify_login_totp(const Ctx& ctx, const AppState&, Request& request) {
  auto call = RUK_TRY(open_sign_in<CodeInput>(*ctx, request));
  return sign_in_step_answer(*ctx, request,
                             identity::verify_login_totp(*ctx, call.client, call.flow_token, call.body.code));
}

Result<Response, ApiError> start_login_totp_setup(const Ctx& ctx, const AppState&, Request& request) {
  auto call = RUK_TRY(open_sign_in(*ctx, request));
  auto enrolment = identity::start_login_totp_setup(*ctx, call.flow_token);
  if (!enrolment) return sign_in_refusal(request, enrolment.error());
  return no_store_json(200, json::write(boost::json::object{{"uri", enrolment->uri}, {"secret", enrolment->secret}}));
}

Result<Response, ApiError> start_login_mfa_passkey(const Ctx& ctx, const AppState&, Request& request) {
  auto call = RUK_TRY(open_sign_in(*ctx, request));
  auto options = identity::start_login_mfa_passkey(*ctx, call.flow_token);
  if (!options) return sign_in_refusal(request, options.error());
  return no_store_json(200, json::write(boost::json::object{{"public_key", std::move(*options)}}));
}

Result<Response, ApiError> finish_login_mfa_passkey(const Ctx& ctx, const AppState&, Request& request) {
  auto call = RUK_TRY(open_sign_in<PasskeyAssertion>(*ctx, request));
  return sign_in_step_answer(*ctx, request,
                             identity::finish_login_mfa_passkey(*ctx, call.flow_token, call.body.credential));
}

}  // namespace

std::vector<RouteGroup> second_factor_routes(Ctx ctx) {
  return {
      auth_route("POST", "/v1/auth/login/mfa/totp/setup", "startLoginTotpSetup")
          .open()
          .summary("Enrols TOTP during a sign-in whose organisation requires MFA (`mfa_setup_required`).")
          .responses({standard_503(),
                      json_answer(200, "The TOTP secret to enrol; confirm it with `verifyLoginTotp`", "TotpSetup"),
                      error_answer(409, "`login_expired`"), error_answer(503, "`identity_unavailable`"), standard_500()})
          .handled_by(sign_in_handler(ctx, start_login_totp_setup)),
      auth_route("POST", "/v1/auth/login/mfa/totp", "verifyLoginTotp")
          .open()
          .summary("The TOTP code of the second factor (and, during enrolment, its confirmation).")
          .json_body("CodeInput")
          .responses(openapi::login_step_responses())
          .handled_by(sign_in_handler(ctx, verify_login_totp)),
      auth_route("POST", "/v1/auth/login/mfa/passkey/options", "startLoginMfaPasskey")
          .open()
          .summary("Starts a passkey as the second factor.")
          .responses({standard_503(),
                      json_answer(200, "The WebAuthn challenge for the second factor", "PasskeyOptions"),
                      error_answer(409, "`login_expired`"), error_answer(503, "`identity_unavailable`"), standard_500()})
          .handled_by(sign_in_handler(ctx, start_login_mfa_passkey)),
      auth_route("POST", "/v1/auth/login/mfa/passkey/verify", "finishLoginMfaPasskey")
          .open()
          .summary("Answers the second-factor passkey challenge.")
          .json_body("PasskeyAssertion")
          .responses(openapi::login_step_responses())
          .handled_by(sign_in_handler(ctx, finish_login_mfa_passkey)),
  };
}

}  // namespace ruk::api::auth
