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

std::vector<Route> second_factor_routes(Ctx ctx) {
  const std::vector<std::uint16_t> step{401, 403, 409, 422, 429, 503};
  return {
      auth_route(ctx, "POST", "/v1/auth/login/mfa/totp", "verifyLoginTotp",
                 "The TOTP code of the second factor (and, during enrolment, its confirmation).", step,
                 verify_login_totp),
      auth_route(ctx, "POST", "/v1/auth/login/mfa/totp/setup", "startLoginTotpSetup",
                 "Enrols TOTP during a sign-in whose organisation requires MFA (`mfa_setup_required`).", {409, 503},
                 start_login_totp_setup),
      auth_route(ctx, "POST", "/v1/auth/login/mfa/passkey/options", "startLoginMfaPasskey",
                 "Starts a passkey as the second factor.", {409, 503}, start_login_mfa_passkey),
      auth_route(ctx, "POST", "/v1/auth/login/mfa/passkey/verify", "finishLoginMfaPasskey",
                 "Answers the second-factor passkey challenge.", step, finish_login_mfa_passkey),
  };
}

}  // namespace ruk::api::auth
