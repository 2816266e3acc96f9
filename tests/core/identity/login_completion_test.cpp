// Login completion against a scripted provider and the fake issuer's code flow: the policy, the
// second-factor stage, the issued session, the native-app code and the failures of the exchange.
#include "ruk/core/identity/login_completion.hpp"

#include <gtest/gtest.h>

#include "identity_test_env.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/core/identity/login_flows.hpp"
#include "ruk/core/identity/native_grants.hpp"
#include "ruk/core/identity/pkce.hpp"
#include "ruk/core/identity/sealing.hpp"

namespace ruk::identity {
namespace {

using testing::IdentityTestEnv;

class LoginCompletionTest : public ::testing::Test {
 protected:
  LoginCompletionTest() : env_(IdentityTestEnv::Provider::kScripted) {}

  // A flow whose provider session has passed the given check.
  LoginFlow flow_after(const ProviderCheck& check) {
    auto session = env_.provider->start_login("subject-1").value();
    auto finished = env_.provider->finish_login(session, check);
    EXPECT_TRUE(finished.has_value());
    LoginFlow flow = new_login_flow(env_.organisation.id, "/home", env_.clock().now().unix_seconds());
    flow.user_id = env_.user.id;
    flow.session = finished->session;
    return flow;
  }
  LoginFlow password_flow() { return flow_after(check::Password{"correct horse"}); }
  LoginFlow passkey_flow(bool user_verified) {
    env_.provider->people["subject-1"].passkeys = {"key"};
    env_.provider->people["subject-1"].passkey_user_verified = user_verified;
    auto session = env_.provider->start_login("subject-1").value();
    auto challenge = env_.provider->finish_login(session, check::PasskeyChallenge{true, "ruk.example"}).value();
    auto options = *challenge.request_options_json;
    auto challenge_value = options.substr(options.find(":\"") + 2);
    challenge_value = challenge_value.substr(0, challenge_value.find('"'));
    auto answered =
        env_.provider->finish_login(session, check::PasskeyAnswer{R"({"challenge":")" + challenge_value + "\"}"});
    EXPECT_TRUE(answered.has_value());
    LoginFlow flow = new_login_flow(env_.organisation.id, "/", env_.clock().now().unix_seconds());
    flow.session = answered->session;
    return flow;
  }
  Result<LoginOutcome, AuthError> complete(LoginFlow flow, std::optional<std::string> token = std::nullopt) {
    return complete_login(env_.ctx(), env_.organisation, env_.user, std::move(flow), token);
  }

  static IdentityError policy(PolicyReason reason) { return IdentityError::policy_denied(reason); }

  IdentityTestEnv env_;
};

TEST_F(LoginCompletionTest, PasswordSignInIssuesASessionThroughTheIssuer) {
  const std::string token = random_url_token();
  auto flow = password_flow();
  ASSERT_TRUE(save_login_flow(env_.ctx(), token, flow));
  auto outcome = complete(flow, token);
  ASSERT_TRUE(outcome.has_value()) << auth_error_text(outcome.error());
  EXPECT_EQ(outcome->progress.status, LoginStatus::kSignedIn);
  EXPECT_EQ(outcome->progress.return_to, "/home");
  EXPECT_TRUE(std::holds_alternative<FlowCookieClear>(outcome->flow_cookie));
  ASSERT_TRUE(outcome->session.has_value());
  EXPECT_EQ(login_progress_json(outcome->progress), R"({"status":"signed_in","return_to":"/home","mfa_methods":[]})");

  auto caller = session_from_token(env_.ctx(), outcome->session->token);
  ASSERT_TRUE(caller.has_value());
  EXPECT_EQ(caller->session.auth_method, "password");
  EXPECT_EQ(caller->session.reauthenticated_at, env_.clock().now());
  EXPECT_EQ(caller->user.last_login_at, env_.clock().now());
  EXPECT_TRUE(open_sealed_string(env_.ctx(), caller->session.token_hash, caller->session.refresh_token_enc).has_value());
  // The flow is used up.
  EXPECT_EQ(load_login_flow(env_.ctx(), token).value(), std::nullopt);
  auto sent = env_.issuer().token_requests().back().form;
  EXPECT_EQ(sent[0], (std::pair<std::string, std::string>{"grant_type", "authorization_code"}));
}

TEST_F(LoginCompletionTest, WithoutProviderSessionTheSignInHasExpired) {
  LoginFlow flow = new_login_flow(env_.organisation.id, "/", env_.clock().now().unix_seconds());
  EXPECT_EQ(refusal_of(complete(flow).error()), Refusal::kLoginExpired);
  EXPECT_EQ(env_.provider->calls("login_session_checks"), 0);
}

TEST_F(LoginCompletionTest, PolicyRefusalsAreRecordedOnce) {
  auto session = env_.provider->start_login("subject-1").value();
  LoginFlow nothing = new_login_flow(env_.organisation.id, "/", env_.clock().now().unix_seconds());
  nothing.session = session;
  auto refused = complete(nothing);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(std::get<IdentityError>(refused.error()), policy(PolicyReason::kNoCredential));
  ASSERT_EQ(env_.stores().outbox->events().size(), 1u);
  EXPECT_EQ(env_.stores().outbox->events()[0].subject, "ruk.events.v1.user.login_refused");

  env_.organisation.login_config.sso_enforced = true;
  EXPECT_EQ(std::get<IdentityError>(complete(password_flow()).error()), policy(PolicyReason::kSsoEnforced));
  env_.organisation.login_config.sso_enforced = false;
  env_.organisation.login_config.password_enabled = false;
  EXPECT_EQ(std::get<IdentityError>(complete(password_flow()).error()), policy(PolicyReason::kMethodDisabled));
}

TEST_F(LoginCompletionTest, SingleSignOnPassesEnforcementAndStartsUnconfirmed) {
  env_.organisation.login_config.sso_enforced = true;
  env_.organisation.login_config.mfa_required = true;
  store::IdpRecord idp;
  idp.id = "okta";
  idp.issuer_idp_id = "issuer-okta";
  env_.organisation.login_config.identity_providers = {idp};
  // The checks name the provider with an empty id: the flow's idp_id says which one.
  env_.provider->checks_idp = "";
  auto session = env_.provider->start_login("subject-1").value();
  LoginFlow flow = new_login_flow(env_.organisation.id, "/", env_.clock().now().unix_seconds());
  flow.session = session;
  flow.idp_id = "okta";
  auto outcome = complete(flow);
  ASSERT_TRUE(outcome.has_value()) << auth_error_text(outcome.error());
  auto caller = session_from_token(env_.ctx(), outcome->session->token).value();
  EXPECT_EQ(caller.session.auth_method, "sso:issuer-okta");
  EXPECT_EQ(caller.session.reauthenticated_at, Instant::from_unix_seconds(0));

  // With no matching record the sign-in counts as having no identity provider.
  flow.idp_id = "other";
  EXPECT_EQ(std::get<IdentityError>(complete(flow).error()), policy(PolicyReason::kNoCredential));
}

TEST_F(LoginCompletionTest, MissingSecondFactorMovesTheFlowOn) {
  env_.organisation.login_config.mfa_required = true;
  auto& person = env_.provider->people["subject-1"];
  person.totp_enrolled = true;
  person.passkeys = {"a", "b"};
  const std::string token = random_url_token();
  auto outcome = complete(password_flow(), token);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->progress.status, LoginStatus::kMfaRequired);
  EXPECT_EQ(outcome->progress.mfa_methods, (std::vector{MfaMethod::kTotp, MfaMethod::kPasskey}));
  EXPECT_FALSE(outcome->session.has_value());
  EXPECT_TRUE(std::holds_alternative<FlowCookieKeep>(outcome->flow_cookie));
  EXPECT_EQ(load_login_flow(env_.ctx(), token).value()->stage, LoginStage::kAwaitingMfa);

  person.totp_enrolled = false;
  person.passkeys.clear();
  auto setup = complete(password_flow());
  ASSERT_TRUE(setup.has_value());
  EXPECT_EQ(setup->progress.status, LoginStatus::kMfaSetupRequired);
  EXPECT_EQ(setup->progress.mfa_methods, (std::vector{MfaMethod::kTotp}));
  ASSERT_TRUE(std::holds_alternative<FlowCookieSet>(setup->flow_cookie));
  auto stored = load_login_flow(env_.ctx(), std::get<FlowCookieSet>(setup->flow_cookie).token).value();
  EXPECT_EQ(stored->stage, LoginStage::kMfaSetup);
  EXPECT_EQ(stored->user_id, "user-1");

  // A native app's sign-in gets the token in the answer instead of a cookie.
  auto native = password_flow();
  native.code_challenge = pkce_challenge(std::string(43, 'v'));
  auto app = complete(native);
  ASSERT_TRUE(app.has_value());
  EXPECT_TRUE(app->progress.flow_token.has_value());
  EXPECT_TRUE(std::holds_alternative<FlowCookieKeep>(app->flow_cookie));
}

TEST_F(LoginCompletionTest, PasskeyWithUserVerificationIsASecondFactor) {
  env_.organisation.login_config.mfa_required = true;
  EXPECT_EQ(complete(passkey_flow(true))->progress.status, LoginStatus::kSignedIn);
  EXPECT_EQ(complete(passkey_flow(false))->progress.status, LoginStatus::kMfaRequired);
}

TEST_F(LoginCompletionTest, NativeAppReceivesACodeInsteadOfASession) {
  const std::string verifier(43, 'v');
  auto flow = password_flow();
  flow.code_challenge = pkce_challenge(verifier);
  auto outcome = complete(flow);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->session.has_value());
  ASSERT_TRUE(outcome->progress.code.has_value());
  auto token = redeem_native_grant(env_.ctx(), *outcome->progress.code, verifier);
  ASSERT_TRUE(token.has_value());
  EXPECT_TRUE(session_from_token(env_.ctx(), token->access_token).has_value());
}

TEST_F(LoginCompletionTest, ExchangeFailures) {
  env_.issuer().set_authorize_handler([](const std::string&) { return testing::FakeReply{200, "<html/>", "text/html"}; });
  auto not_redirected = complete(password_flow());
  ASSERT_FALSE(not_redirected.has_value());
  EXPECT_EQ(testing::provider_error_kind(not_redirected.error()), IdentityError::Kind::kUnavailable);
  EXPECT_EQ(env_.stores().sessions->list_user_sessions("org-1", "user-1").value().size(), 0u);

  // An ID token for another subject is refused outright.
  env_.issuer().set_authorize_handler(nullptr);
  env_.provider->people["subject-2"] = testing::ScriptedPerson{.password = "pw-two"};
  auto session = env_.provider->start_login("subject-2").value();
  ASSERT_TRUE(env_.provider->finish_login(session, check::Password{"pw-two"}));
  LoginFlow other = new_login_flow(env_.organisation.id, "/", env_.clock().now().unix_seconds());
  other.session = session;
  other.session->subject = "subject-1";  // the flow claims one person, the provider signs in another
  auto mismatch = complete(other);
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_TRUE(std::holds_alternative<InternalFault>(mismatch.error()));
}

TEST_F(LoginCompletionTest, DeactivatedPersonIsRefusedAsAWrongPassword) {
  env_.user.status = store::UserStatus::kDeactivated;
  env_.save_user();
  EXPECT_EQ(refusal_of(complete(password_flow()).error()), Refusal::kInvalidCredentials);
}

TEST(CheckCodeChallenge, Forms) {
  EXPECT_TRUE(check_code_challenge(pkce_challenge("x")).has_value());
  auto refused = check_code_challenge("short");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(std::get<InvalidInput>(refused.error()).message,
            "code_challenge must be an S256 challenge (43 base64url characters)");
}

}  // namespace
}  // namespace ruk::identity
