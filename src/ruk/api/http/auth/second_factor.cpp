// The second factor of a sign-in: POST /v1/auth/login/mfa/totp, /totp/setup,
// /passkey/options and /passkey/verify.
#include <boost/json.hpp>

#include "ruk/api/http/auth/auth_bodies.hpp"
#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/api/http/auth/sign_in_answers.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/identity/login_flows.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"
#include "ruk/core/identity/sign_in_guards.hpp"
#include "ruk/core/identity/sign_in_text.hpp"

namespace ruk::api::auth {
namespace {

using identity::IdentityContext;

api::ApiError invalid_code() { return new_api_error(401, "invalid_code", "the code is not valid"); }

Result<identity::LoginOutcome, ApiError> verify_login_totp(const IdentityContext& ctx, const Request& request,
                                                           const std::string& client, const CodeInput& body) {
  const auto token = identity::login_flow_token(request.headers, ctx.settings.secure_cookies);
  auto loaded = identity::load_second_factor_flow(ctx, token);
  if (!loaded) {
    // Guessing flow tokens is limited like guessing codes.
    RUK_CHECK(identity::check_sign_in_attempts(ctx, client, std::nullopt));
    return fail(std::move(loaded.error()));
  }
  RUK_CHECK(identity::check_sign_in_attempts_for(ctx, client, "totp", loaded->organisation.id, loaded->user.id));
  const identity::LoginSession& session = *loaded->flow.session;
  if (loaded->flow.stage == identity::LoginStage::kMfaSetup) {
    if (!ctx.provider->verify_totp_registration(session.subject, body.code)) return fail(invalid_code());
  }
  auto checked = ctx.provider->finish_login(session, identity::check::TotpCode{body.code});
  if (!checked) return fail(invalid_code());
  loaded->flow.session = checked->session;
  return identity::complete_login(ctx, loaded->organisation, loaded->user, std::move(loaded->flow), token);
}

Result<Response, ApiError> start_login_totp_setup(const IdentityContext& ctx, const Request& request) {
  auto loaded = RUK_TRY(identity::load_second_factor_flow(
      ctx, identity::login_flow_token(request.headers, ctx.settings.secure_cookies)));
  if (loaded.flow.stage != identity::LoginStage::kMfaSetup) return fail(identity::login_expired_error());
  auto registration = ctx.provider->start_totp_registration(loaded.flow.session->subject);
  if (!registration) return fail(identity::identity_error_to_api_error(registration.error()));
  boost::json::object o;
  o["uri"] = identity::rewrite_otpauth_uri(registration->uri, loaded.organisation.name, loaded.user.email);
  o["secret"] = registration->secret;
  return no_store_json(200, json::write(o));
}

Result<Response, ApiError> start_login_mfa_passkey(const IdentityContext& ctx, const Request& request) {
  const auto token = identity::login_flow_token(request.headers, ctx.settings.secure_cookies);
  auto loaded = RUK_TRY(identity::load_second_factor_flow(ctx, token));
  auto challenged = ctx.provider->finish_login(
      *loaded.flow.session,
      identity::check::PasskeyChallenge{false, identity::passkey_rp_id(ctx.settings.public_address)});
  if (!challenged) return fail(identity::identity_error_to_api_error(challenged.error()));
  loaded.flow.session = challenged->session;
  RUK_CHECK(identity::save_login_flow(ctx, *token, loaded.flow));
  if (!challenged->request_options_json) return fail(internal_error("the provider made no passkey challenge"));
  auto options = json::parse(*challenged->request_options_json);
  if (!options) return fail(internal_error("the provider's passkey options are not JSON"));
  return no_store_json(200, json::write(boost::json::object{{"public_key", std::move(*options)}}));
}

Result<identity::LoginOutcome, ApiError> finish_login_mfa_passkey(const IdentityContext& ctx, const Request& request,
                                                                  const PasskeyAssertion& body) {
  const auto token = identity::login_flow_token(request.headers, ctx.settings.secure_cookies);
  auto loaded = RUK_TRY(identity::load_second_factor_flow(ctx, token));
  auto answered =
      ctx.provider->finish_login(*loaded.flow.session, identity::check::PasskeyAnswer{body.credential_json});
  if (!answered) return fail(identity::credential_check_error(answered.error()));
  loaded.flow.session = answered->session;
  return identity::complete_login(ctx, loaded.organisation, loaded.user, std::move(loaded.flow), token);
}

}  // namespace

std::vector<Route> second_factor_routes(Ctx ctx) {
  const std::vector<std::uint16_t> step{401, 403, 409, 422, 429, 503};
  return {
      Route{auth_meta("POST", "/v1/auth/login/mfa/totp", "verifyLoginTotp",
                      "The TOTP code of the second factor (and, during enrolment, its confirmation).", step),
            [ctx](const AppState&, Request& request) -> Result<Response, ApiError> {
              const std::string client = client_address(*ctx, request);
              auto body = RUK_TRY(json_body<CodeInput>(request));
              return sign_in_step_answer(*ctx, request, verify_login_totp(*ctx, request, client, body));
            }},
      Route{auth_meta("POST", "/v1/auth/login/mfa/totp/setup", "startLoginTotpSetup",
                      "Enrols TOTP during a sign-in whose organisation requires MFA (`mfa_setup_required`).",
                      {409, 503}),
            [ctx](const AppState&, Request& request) -> Result<Response, ApiError> {
              auto answer = start_login_totp_setup(*ctx, request);
              if (!answer) return sign_in_error(answer.error(), {409, 503});
              return answer;
            }},
      Route{auth_meta("POST", "/v1/auth/login/mfa/passkey/options", "startLoginMfaPasskey",
                      "Starts a passkey as the second factor.", {409, 503}),
            [ctx](const AppState&, Request& request) -> Result<Response, ApiError> {
              auto answer = start_login_mfa_passkey(*ctx, request);
              if (!answer) return sign_in_error(answer.error(), {409, 503});
              return answer;
            }},
      Route{auth_meta("POST", "/v1/auth/login/mfa/passkey/verify", "finishLoginMfaPasskey",
                      "Answers the second-factor passkey challenge.", step),
            [ctx](const AppState&, Request& request) -> Result<Response, ApiError> {
              auto body = RUK_TRY(json_body<PasskeyAssertion>(request));
              return sign_in_step_answer(*ctx, request, finish_login_mfa_passkey(*ctx, request, body));
            }},
  };
}

}  // namespace ruk::api::auth
