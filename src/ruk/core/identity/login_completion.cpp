#include "ruk/core/identity/login_completion.hpp"

#include <algorithm>

#include <boost/json.hpp>
#include <spdlog/spdlog.h>

#include "ruk/base/json.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/identity/effective_login_methods.hpp"
#include "ruk/core/identity/identity_events.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/identity/login_flows.hpp"
#include "ruk/core/identity/native_grants.hpp"
#include "ruk/core/identity/oidc_client.hpp"
#include "ruk/core/identity/pkce.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"
#include "ruk/core/identity/sign_in_guards.hpp"
#include "ruk/core/identity/sign_in_text.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/stores.hpp"
#include "ruk/core/store/user_store.hpp"

namespace ruk::identity {
namespace {

AuthError identity_unavailable(std::string cause) { return provider_unavailable(std::move(cause)); }

// What a Location header may hold: visible ASCII, spaces and tabs.
bool is_header_text(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); });
}

// Plays the authorisation code flow server-side: the provider completes the issuer's
// authorisation request with the session it already holds, and the code is redeemed here.
Result<IssuedSession, AuthError> finalise_provider_session(const IdentityContext& ctx,
                                                           const store::OrganisationRecord& organisation,
                                                           const store::UserRecord& user,
                                                           const LoginSession& session, const LoginMethod& method) {
  std::vector<std::string> scopes = ctx.settings.scopes;
  for (auto& s : ctx.provider->login_scopes(organisation.issuer_org_id)) scopes.push_back(std::move(s));
  const AuthRequest request = new_auth_request(std::move(scopes));
  auto url = ctx.oidc->authorize_url(request);
  if (!url) return fail(identity_unavailable(url.error().message));
  auto internal = ctx.oidc->to_internal_url(*url);
  if (!internal) return fail(identity_unavailable(internal.error().message));

  HttpRequest authorize;
  authorize.url = *internal;
  auto answer = ctx.oidc->web_client().fetch(authorize);
  if (!answer) return fail(identity_unavailable("creating the authorization request"));
  if (answer->status < 300 || answer->status > 399) {
    return fail(identity_unavailable("the authorize endpoint answered " + std::to_string(answer->status) +
                                     " instead of a redirect"));
  }
  auto location = answer->header("location");
  if (!location || !is_header_text(*location)) {
    return fail(identity_unavailable("the authorize redirect has no Location"));
  }
  auto auth_request_id = ctx.provider->auth_request_id(*location);
  if (!auth_request_id) return fail(identity_unavailable("no auth request id in the authorize redirect"));
  auto callback = ctx.provider->finish_auth_request(session, *auth_request_id);
  if (!callback) return fail(callback.error());
  auto code_and_state = callback_code_and_state(*callback);
  if (!code_and_state) return fail(identity_unavailable("no code in the callback"));
  if (!constant_time_eq(code_and_state->second, request.state)) {
    return fail(InternalFault{"the provider's callback carries another state"});
  }
  auto tokens = ctx.oidc->token_request({{"grant_type", "authorization_code"},
                                         {"code", code_and_state->first},
                                         {"redirect_uri", ctx.oidc->config().redirect_uri},
                                         {"code_verifier", request.pkce_verifier},
                                         {"client_id", ctx.oidc->config().client_id}});
  if (!tokens) return fail(identity_unavailable(tokens.error().message));
  if (!tokens->id_token) return fail(InternalFault{"the token answer has no ID token"});
  auto claims = ctx.oidc->verify_id_token(*tokens->id_token, request.nonce);
  if (!claims) return fail(InternalFault{"the ID token of a sign-in failed its checks: " + claims.error().message});
  const auto* sub = claims->if_contains("sub");
  if (sub == nullptr || !sub->is_string() || sub->get_string() != session.subject) {
    return fail(InternalFault{"the ID token names another subject than the provider session"});
  }
  // Single sign-on through an organisation's provider never counts as a fresh confirmation.
  const Instant authenticated_at =
      method.kind == LoginMethod::Kind::kSso ? Instant::from_unix_seconds(0) : ctx.now();
  const std::string method_text = login_method_text(method);
  auto recorded = record_sign_in(ctx, user, method_text);
  if (!recorded) {
    if (refusal_of(recorded.error()) == Refusal::kUnauthenticated) return fail(Refusal::kInvalidCredentials);
    return fail(std::move(recorded.error()));
  }
  return issue_session(ctx, *recorded, organisation, method_text,
                       IssuerTokens{tokens->refresh_token, tokens->id_token}, *claims, authenticated_at);
}

}  // namespace

std::string_view login_status_text(LoginStatus status) {
  switch (status) {
    case LoginStatus::kSignedIn: return "signed_in";
    case LoginStatus::kMfaRequired: return "mfa_required";
    case LoginStatus::kMfaSetupRequired: return "mfa_setup_required";
  }
  return "signed_in";
}

std::string_view mfa_method_text(MfaMethod method) { return method == MfaMethod::kTotp ? "totp" : "passkey"; }

std::string login_progress_json(const LoginProgress& progress) {
  boost::json::object o;
  o["status"] = login_status_text(progress.status);
  if (progress.return_to) o["return_to"] = *progress.return_to;
  boost::json::array methods;
  for (auto m : progress.mfa_methods) methods.emplace_back(mfa_method_text(m));
  o["mfa_methods"] = std::move(methods);
  if (progress.flow_token) o["flow_token"] = *progress.flow_token;
  if (progress.code) o["code"] = *progress.code;
  return json::write(o);
}

std::string login_method_text(const LoginMethod& method) {
  switch (method.kind) {
    case LoginMethod::Kind::kSso: return "sso:" + method.idp_id;
    case LoginMethod::Kind::kPassword: return "password";
    case LoginMethod::Kind::kMagicLink: return "magic_link";
    case LoginMethod::Kind::kPasskey: return "passkey";
  }
  return "password";
}

Result<LoginOutcome, AuthError> complete_login(const IdentityContext& ctx,
                                               const store::OrganisationRecord& organisation,
                                               const store::UserRecord& user, LoginFlow flow,
                                               const std::optional<std::string>& flow_token) {
  if (!flow.session) return fail(Refusal::kLoginExpired);
  const LoginSession session = *flow.session;
  auto checks = ctx.provider->login_session_checks(session);
  if (!checks) return fail(checks.error());

  std::optional<std::string> idp = checks->idp;
  if (idp && idp->empty()) {
    idp.reset();
    if (flow.idp_id) {
      for (const auto& record : organisation.login_config.identity_providers) {
        if (record.id == *flow.idp_id) idp = record.issuer_idp_id;
      }
    }
  }
  const EffectiveLoginMethods methods = effective_login_methods(organisation);

  std::optional<LoginMethod> method;
  if (idp) {
    method = LoginMethod{LoginMethod::Kind::kSso, *idp, false};
  } else if (checks->password) {
    method = LoginMethod{LoginMethod::Kind::kPassword, {}, false};
  } else if (checks->magic_link) {
    method = LoginMethod{LoginMethod::Kind::kMagicLink, {}, false};
  } else if (checks->passkey) {
    method = LoginMethod{LoginMethod::Kind::kPasskey, {}, *checks->passkey};
  }

  std::optional<PolicyReason> refusal;
  bool missing_second_factor = false;
  if (!method) {
    refusal = PolicyReason::kNoCredential;
  } else if (method->kind != LoginMethod::Kind::kSso && methods.sso_enforced) {
    refusal = PolicyReason::kSsoEnforced;
  } else {
    bool allowed = false;
    switch (method->kind) {
      case LoginMethod::Kind::kSso:
        allowed = std::find(methods.idps.begin(), methods.idps.end(), method->idp_id) != methods.idps.end();
        break;
      case LoginMethod::Kind::kPassword: allowed = methods.password; break;
      case LoginMethod::Kind::kMagicLink: allowed = methods.magic_link; break;
      case LoginMethod::Kind::kPasskey: allowed = methods.passkey; break;
    }
    if (!allowed) {
      refusal = PolicyReason::kMethodDisabled;
    } else if (methods.mfa_required) {
      switch (method->kind) {
        case LoginMethod::Kind::kSso: break;
        case LoginMethod::Kind::kPasskey:
          missing_second_factor = !(method->user_verified || checks->second_factor);
          break;
        default:
          missing_second_factor = !(checks->second_factor || checks->passkey.has_value());
      }
    }
  }

  if (refusal) {
    const store::OutboxEvent events[] = {
        login_refused_event(organisation.id, user.id, policy_reason_text(*refusal), ctx.now())};
    auto appended = ctx.stores->outbox_store->append_outbox(events);
    if (!appended) return fail(appended.error());
    return fail(IdentityError::policy_denied(*refusal));
  }

  if (missing_second_factor) {
    auto status = ctx.provider->mfa_status(session.subject);
    if (!status) return fail(status.error());
    LoginOutcome outcome;
    if (status->totp_enrolled) outcome.progress.mfa_methods.push_back(MfaMethod::kTotp);
    if (!status->passkeys.empty()) outcome.progress.mfa_methods.push_back(MfaMethod::kPasskey);
    if (outcome.progress.mfa_methods.empty()) {
      outcome.progress.mfa_methods = {MfaMethod::kTotp};
      outcome.progress.status = LoginStatus::kMfaSetupRequired;
      flow.stage = LoginStage::kMfaSetup;
    } else {
      outcome.progress.status = LoginStatus::kMfaRequired;
      flow.stage = LoginStage::kAwaitingMfa;
    }
    flow.user_id = user.id;
    if (flow_token) {
      RUK_CHECK(save_login_flow(ctx, *flow_token, flow));
      outcome.flow_cookie = FlowCookieKeep{};
    } else {
      const std::string token = random_url_token();
      RUK_CHECK(save_login_flow(ctx, token, flow));
      if (flow.code_challenge) {
        outcome.progress.flow_token = token;
        outcome.flow_cookie = FlowCookieKeep{};
      } else {
        outcome.flow_cookie = FlowCookieSet{token};
      }
    }
    return outcome;
  }

  auto issued = RUK_TRY(finalise_provider_session(ctx, organisation, user, session, *method));
  if (flow_token) RUK_CHECK(discard_login_flow(ctx, *flow_token));
  LoginOutcome outcome;
  outcome.progress.status = LoginStatus::kSignedIn;
  if (flow.code_challenge) {
    outcome.progress.code = RUK_TRY(create_native_grant(ctx, session_token_hash(issued.token), *flow.code_challenge));
    outcome.flow_cookie = FlowCookieKeep{};
    return outcome;
  }
  outcome.progress.return_to = flow.return_to;
  outcome.session = std::move(issued);
  outcome.flow_cookie = FlowCookieClear{};
  return outcome;
}

Result<std::optional<store::OrganisationRecord>, AuthError> organisation_by_slug(const IdentityContext& ctx,
                                                                                 std::string_view slug) {
  auto found = ctx.stores->organisation_store->get_organisation_by_slug(normalise_identifier(slug));
  if (!found) return fail(found.error());
  return std::move(*found);
}

Result<std::optional<SignInUser>, AuthError> find_sign_in_user(const IdentityContext& ctx,
                                                               const std::string& organisation_id,
                                                               const std::string& email_lower) {
  auto found = ctx.stores->user_store->find_user_by_email(organisation_id, email_lower);
  if (!found) return fail(found.error());
  if (!*found || (*found)->status != store::UserStatus::kActive || !(*found)->identity) {
    return std::optional<SignInUser>{};
  }
  std::string subject = (*found)->identity->subject;
  return std::optional<SignInUser>(SignInUser{std::move(**found), std::move(subject)});
}

Result<store::OrganisationRecord, AuthError> require_organisation(const IdentityContext& ctx,
                                                                  const std::string& organisation_id) {
  auto found = ctx.stores->organisation_store->get_organisation(organisation_id);
  if (!found) return fail(found.error());
  if (!*found) return fail(Refusal::kOrganisationNotFound);
  return std::move(**found);
}

Result<store::UserRecord, AuthError> require_user(const IdentityContext& ctx, const std::string& organisation_id,
                                                  const std::string& user_id) {
  auto found = ctx.stores->user_store->get_user(organisation_id, user_id);
  if (!found) return fail(found.error());
  if (!*found) return fail(Refusal::kUserNotFound);
  return std::move(**found);
}

Result<SecondFactorFlow, AuthError> load_second_factor_flow(const IdentityContext& ctx,
                                                            const std::optional<std::string>& token) {
  auto flow = RUK_TRY(load_login_flow(ctx, token));
  if (!flow || !flow->session ||
      (flow->stage != LoginStage::kAwaitingMfa && flow->stage != LoginStage::kMfaSetup)) {
    return fail(Refusal::kLoginExpired);
  }
  auto organisation = RUK_TRY(require_organisation(ctx, flow->organisation_id));
  auto user = RUK_TRY(require_user(ctx, organisation.id, flow->user_id.value_or("")));
  return SecondFactorFlow{std::move(*flow), std::move(organisation), std::move(user)};
}

Result<void, AuthError> check_code_challenge(std::string_view code_challenge) {
  if (!is_s256_challenge(code_challenge)) return fail(code_challenge_refusal());
  return {};
}

}  // namespace ruk::identity
