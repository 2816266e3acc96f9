#include "ruk/core/identity/second_factor.hpp"

#include "ruk/base/json.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/identity/login_flows.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"
#include "ruk/core/identity/sign_in_guards.hpp"
#include "ruk/core/identity/sign_in_text.hpp"

namespace ruk::identity {

Result<LoginOutcome, AuthError> verify_login_totp(const IdentityContext& ctx, std::string_view client,
                                                  const std::optional<std::string>& flow_token,
                                                  const std::string& code) {
  auto loaded = load_second_factor_flow(ctx, flow_token);
  if (!loaded) {
    // Guessing flow tokens is limited like guessing codes.
    RUK_CHECK(check_sign_in_attempts(ctx, client, std::nullopt));
    return fail(std::move(loaded.error()));
  }
  RUK_CHECK(check_sign_in_attempts_for(ctx, client, "totp", loaded->organisation.id, loaded->user.id));
  const LoginSession& session = *loaded->flow.session;
  if (loaded->flow.stage == LoginStage::kMfaSetup) {
    if (!ctx.provider->verify_totp_registration(session.subject, code)) return fail(Refusal::kInvalidCode);
  }
  auto checked = ctx.provider->finish_login(session, check::TotpCode{code});
  if (!checked) return fail(Refusal::kInvalidCode);
  loaded->flow.session = checked->session;
  return complete_login(ctx, loaded->organisation, loaded->user, std::move(loaded->flow), flow_token);
}

Result<TotpEnrolment, AuthError> start_login_totp_setup(const IdentityContext& ctx,
                                                        const std::optional<std::string>& flow_token) {
  auto loaded = RUK_TRY(load_second_factor_flow(ctx, flow_token));
  if (loaded.flow.stage != LoginStage::kMfaSetup) return fail(Refusal::kLoginExpired);
  auto registration = ctx.provider->start_totp_registration(loaded.flow.session->subject);
  if (!registration) return fail(registration.error());
  return TotpEnrolment{rewrite_otpauth_uri(registration->uri, loaded.organisation.name, loaded.user.email),
                       registration->secret};
}

Result<boost::json::value, AuthError> start_login_mfa_passkey(const IdentityContext& ctx,
                                                              const std::optional<std::string>& flow_token) {
  auto loaded = RUK_TRY(load_second_factor_flow(ctx, flow_token));
  auto challenged = ctx.provider->finish_login(
      *loaded.flow.session, check::PasskeyChallenge{false, passkey_rp_id(ctx.settings.public_address)});
  if (!challenged) return fail(challenged.error());
  loaded.flow.session = challenged->session;
  RUK_CHECK(save_login_flow(ctx, *flow_token, loaded.flow));
  if (!challenged->request_options_json) return fail(InternalFault{"the provider made no passkey challenge"});
  auto options = json::parse(*challenged->request_options_json);
  if (!options) return fail(InternalFault{"the provider's passkey options are not JSON"});
  return std::move(*options);
}

Result<LoginOutcome, AuthError> finish_login_mfa_passkey(const IdentityContext& ctx,
                                                         const std::optional<std::string>& flow_token,
                                                         const std::string& credential_json) {
  auto loaded = RUK_TRY(load_second_factor_flow(ctx, flow_token));
  auto answered = ctx.provider->finish_login(*loaded.flow.session, check::PasskeyAnswer{credential_json});
  if (!answered) return fail(credential_check_failure(answered.error()));
  loaded.flow.session = answered->session;
  return complete_login(ctx, loaded.organisation, loaded.user, std::move(loaded.flow), flow_token);
}

}  // namespace ruk::identity
