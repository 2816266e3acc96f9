// Step-up: the 600-second window, the ways to confirm by sign-in mode and provider, and the
// answers when a person has none.
#include "ruk/core/identity/step_up.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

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
  boost::json::value details_of(const Result<void, api::ApiError>& r) { return *r.error().details; }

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
  EXPECT_EQ(refused.error().code, "step_up_required");
  EXPECT_EQ(refused.error().message, "confirm it's you to continue");
  EXPECT_EQ(details_of(refused), (boost::json::value{{"methods", {"password"}}}));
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
  EXPECT_EQ(refused.error().code, "step_up_required");
  EXPECT_EQ(details_of(refused), (boost::json::value{{"methods", boost::json::array{}}}));
  EXPECT_EQ(require_step_up_for_enrolment(env_.ctx(), caller(false)).error().code, "session_required");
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
  EXPECT_EQ(refused.error().code, "no_step_up_method");
  EXPECT_EQ(details_of(refused), (boost::json::value{{"setup", {"passkey", "totp"}}}));
  // And may enrol one without confirming.
  EXPECT_TRUE(require_step_up_for_enrolment(env_.ctx(), caller()).has_value());

  env_.provider->caps.passkeys = false;
  env_.provider->caps.totp = false;
  refused = require_step_up(env_.ctx(), caller());
  EXPECT_EQ(refused.error().code, "step_up_required");
  EXPECT_EQ(details_of(refused), (boost::json::value{{"methods", boost::json::array{}}}));
}

TEST_F(StepUpTest, EnrolmentAsksPeopleWhoAlreadyHaveAFactor) {
  env_.provider->people["subject-1"] = testing::ScriptedPerson{.passkeys = {"key"}};
  env_.clock().advance(600s);
  EXPECT_EQ(require_step_up_for_enrolment(env_.ctx(), caller()).error().code, "step_up_required");
}

TEST_F(StepUpTest, CheckingAChosenMethod) {
  EXPECT_EQ(check_step_up_method(env_.ctx(), caller(), StepUpMethod::kPassword), "subject-1");
  EXPECT_EQ(check_step_up_method(env_.ctx(), caller(false), StepUpMethod::kPassword).error().code, "session_required");
  EXPECT_EQ(check_step_up_method(env_.ctx(), caller(), StepUpMethod::kPasskey).error().code, "no_passkey");
  EXPECT_EQ(check_step_up_method(env_.ctx(), caller(), StepUpMethod::kTotp), "subject-1");
  auto issuer = check_step_up_method(env_.ctx(), caller(), StepUpMethod::kIssuer);
  EXPECT_EQ(issuer.error().code, "unsupported");
  EXPECT_EQ(issuer.error().message,
            "this way of confirming it's you is not supported by this installation's identity provider");

  env_.provider->people["subject-1"].password.reset();
  EXPECT_EQ(check_step_up_method(env_.ctx(), caller(), StepUpMethod::kPassword).error().code, "invalid_credentials");
  env_.organisation.login_config.sso_enforced = true;
  EXPECT_EQ(check_step_up_method(env_.ctx(), caller(), StepUpMethod::kPassword).error().code, "method_disabled");

  env_.ctx().settings.mode = AuthMode::kExternal;
  for (auto m : {StepUpMethod::kPassword, StepUpMethod::kPasskey, StepUpMethod::kTotp}) {
    EXPECT_EQ(check_step_up_method(env_.ctx(), caller(), m).error().code, "unsupported");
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
  EXPECT_EQ(record_step_up(env_.ctx(), "gone").error().code, "unauthenticated");
  EXPECT_EQ(passkey_step_up_key(hash).size(), 64u);
  EXPECT_NE(passkey_step_up_key(hash), passkey_step_up_key("other"));
}

}  // namespace
}  // namespace ruk::identity
