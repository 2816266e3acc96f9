// Step-up: the 600-second window, the ways to confirm by sign-in mode and provider, and the
// answers when a person has none.
#include "ruk/core/identity/step_up.hpp"

#include <gtest/gtest.h>

#include "identity_test_env.hpp"
#include "ruk/core/identity/sessions.hpp"

namespace ruk::identity {
namespace {

using namespace std::chrono_literals;
using testing::IdentityTestEnv;

class StepUpTest : public ::testing::Test {
 protected:
  StepUpTest() : env_(IdentityTestEnv::Provider::kScripted) {
    session_.token_hash = "h";
    session_.created_at = env_.clock().now();
  }
  StepUpCaller caller(bool with_session = true) {
    return StepUpCaller{with_session ? &session_ : nullptr, env_.user, env_.organisation};
  }
  static StepUpNeeded needed(const Result<void, AuthError>& r) { return std::get<StepUpNeeded>(r.error()); }
  static StepUpNeeded asked(std::vector<StepUpMethod> methods) {
    return StepUpNeeded{StepUpNeeded::Kind::kRequired, std::move(methods)};
  }

  IdentityTestEnv env_;
  store::SessionRecord session_;
};

TEST_F(StepUpTest, LocalModeNeverAsks) {
  env_.ctx().settings.mode = AuthMode::kLocal;
  env_.clock().advance(10'000s);
  EXPECT_TRUE(require_step_up(env_.ctx(), caller()).has_value());
  EXPECT_TRUE(require_step_up(env_.ctx(), caller(false)).has_value());
}

TEST_F(StepUpTest, WindowIs600Seconds) {
  env_.clock().advance(599s);
  EXPECT_TRUE(require_step_up(env_.ctx(), caller()).has_value());
  env_.clock().advance(1s);
  auto refused = require_step_up(env_.ctx(), caller());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(needed(refused), asked({StepUpMethod::kPassword}));
  // A confirmation in the future counts as fresh; one at the Unix epoch never does.
  session_.reauthenticated_at = env_.clock().now().plus(5s);
  EXPECT_TRUE(require_step_up(env_.ctx(), caller()).has_value());
  session_.reauthenticated_at = Instant::from_unix_seconds(0);
  session_.created_at = env_.clock().now();
  EXPECT_FALSE(require_step_up(env_.ctx(), caller()).has_value());
}

TEST_F(StepUpTest, CallersWithoutSessionAreAskedWithNoMethods) {
  auto refused = require_step_up(env_.ctx(), caller(false));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(needed(refused), asked({}));
  EXPECT_EQ(refusal_of(require_step_up_for_enrolment(env_.ctx(), caller(false)).error()), Refusal::kSessionRequired);
}

TEST_F(StepUpTest, MethodsByModeProviderAndOrganisation) {
  auto& person = env_.provider->people["subject-1"];
  person.totp_enrolled = true;
  person.passkeys = {"laptop"};
  EXPECT_EQ(step_up_methods(env_.ctx(), caller()),
            (std::vector{StepUpMethod::kPassword, StepUpMethod::kPasskey, StepUpMethod::kTotp}));
  env_.organisation.login_config.password_enabled = false;
  person.passkeys.clear();
  EXPECT_EQ(step_up_methods(env_.ctx(), caller()), (std::vector{StepUpMethod::kTotp}));

  // When the provider cannot say, every method the installation has is offered.
  env_.provider->failures["mfa_status"] = IdentityError::unavailable("down");
  env_.organisation.login_config.password_enabled = true;
  EXPECT_EQ(step_up_methods(env_.ctx(), caller()),
            (std::vector{StepUpMethod::kPassword, StepUpMethod::kPasskey, StepUpMethod::kTotp}));

  env_.ctx().settings.mode = AuthMode::kExternal;
  EXPECT_EQ(step_up_methods(env_.ctx(), caller()), (std::vector{StepUpMethod::kIssuer}));
  env_.user.identity.reset();
  EXPECT_TRUE(step_up_methods(env_.ctx(), caller()).empty());
}

TEST_F(StepUpTest, PersonWithoutFactorsIsAskedToAddOne) {
  env_.provider->people["subject-1"] = testing::ScriptedPerson{};
  env_.clock().advance(600s);
  auto refused = require_step_up(env_.ctx(), caller());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(needed(refused),
            (StepUpNeeded{StepUpNeeded::Kind::kNoMethod, {StepUpMethod::kPasskey, StepUpMethod::kTotp}}));
  // And may enrol one without confirming.
  EXPECT_TRUE(require_step_up_for_enrolment(env_.ctx(), caller()).has_value());

  env_.provider->caps.passkeys = false;
  env_.provider->caps.totp = false;
  refused = require_step_up(env_.ctx(), caller());
  EXPECT_EQ(needed(refused), asked({}));
}

TEST_F(StepUpTest, EnrolmentAsksPeopleWhoAlreadyHaveAFactor) {
  env_.provider->people["subject-1"] = testing::ScriptedPerson{.passkeys = {"key"}};
  env_.clock().advance(600s);
  EXPECT_EQ(needed(require_step_up_for_enrolment(env_.ctx(), caller())), asked({StepUpMethod::kPasskey}));
}

TEST_F(StepUpTest, CheckingAChosenMethod) {
  EXPECT_EQ(check_step_up_method(env_.ctx(), caller(), StepUpMethod::kPassword), "subject-1");
  auto refusal = [&](bool with_session, StepUpMethod m) {
    return refusal_of(check_step_up_method(env_.ctx(), caller(with_session), m).error());
  };
  auto provider_kind = [&](StepUpMethod m) {
    return testing::provider_error_kind(check_step_up_method(env_.ctx(), caller(), m).error());
  };
  EXPECT_EQ(refusal(false, StepUpMethod::kPassword), Refusal::kSessionRequired);
  EXPECT_EQ(refusal(true, StepUpMethod::kPasskey), Refusal::kNoPasskeySetUp);
  EXPECT_EQ(check_step_up_method(env_.ctx(), caller(), StepUpMethod::kTotp), "subject-1");
  auto issuer = check_step_up_method(env_.ctx(), caller(), StepUpMethod::kIssuer);
  EXPECT_EQ(std::get<IdentityError>(issuer.error()), IdentityError::unsupported("this way of confirming it's you"));

  env_.provider->people["subject-1"].password.reset();
  EXPECT_EQ(refusal(true, StepUpMethod::kPassword), Refusal::kInvalidCredentials);
  env_.organisation.login_config.sso_enforced = true;
  EXPECT_EQ(refusal(true, StepUpMethod::kPassword), Refusal::kMethodDisabled);

  env_.ctx().settings.mode = AuthMode::kExternal;
  for (auto m : {StepUpMethod::kPassword, StepUpMethod::kPasskey, StepUpMethod::kTotp}) {
    EXPECT_EQ(provider_kind(m), IdentityError::Kind::kUnsupported);
  }
  EXPECT_EQ(check_step_up_method(env_.ctx(), caller(), StepUpMethod::kIssuer), "subject-1");
}

TEST_F(StepUpTest, RecordingConfirmsTheSessionForTheWindow) {
  auto issued = issue_session(env_.ctx(), env_.user, env_.organisation, "sso:x", {}, {}, Instant::from_unix_seconds(0));
  ASSERT_TRUE(issued.has_value());
  const std::string hash = session_token_hash(issued->token);
  auto stored = *env_.stores().sessions->raw(hash);
  StepUpCaller fresh_caller{&stored, env_.user, env_.organisation};
  EXPECT_FALSE(require_step_up(env_.ctx(), fresh_caller).has_value());
  ASSERT_TRUE(record_step_up(env_.ctx(), hash).has_value());
  stored = *env_.stores().sessions->raw(hash);
  EXPECT_TRUE(require_step_up(env_.ctx(), fresh_caller).has_value());
  EXPECT_EQ(refusal_of(record_step_up(env_.ctx(), "gone").error()), Refusal::kUnauthenticated);
  EXPECT_EQ(passkey_step_up_key(hash).size(), 64u);
  EXPECT_NE(passkey_step_up_key(hash), passkey_step_up_key("other"));
}

}  // namespace
}  // namespace ruk::identity
