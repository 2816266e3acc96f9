// How sign-in steps read provider failures, the attempt limits, recording a sign-in and the
// provider-side organisation.
#include "ruk/core/identity/sign_in_guards.hpp"

#include <gtest/gtest.h>

#include "identity_test_env.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"

namespace ruk::identity {
namespace {

using namespace std::chrono_literals;
using K = IdentityError::Kind;
using testing::IdentityTestEnv;

TEST(SignInFailures, CredentialAndCodeChecksHideAllButPolicyAndUnavailability) {
  EXPECT_EQ(refusal_of(credential_check_failure(IdentityError::of(K::kNoPasskey))), Refusal::kInvalidCredentials);
  EXPECT_EQ(refusal_of(credential_check_failure(IdentityError::unsupported("x"))), Refusal::kInvalidCredentials);
  const auto sso = IdentityError::policy_denied(PolicyReason::kSsoEnforced);
  EXPECT_EQ(std::get<IdentityError>(credential_check_failure(sso)), sso);
  EXPECT_EQ(testing::provider_error_kind(credential_check_failure(IdentityError::unavailable(""))), K::kUnavailable);
  EXPECT_EQ(refusal_of(totp_code_failure(IdentityError::of(K::kInvalidCredentials))), Refusal::kInvalidCode);
  EXPECT_EQ(testing::provider_error_kind(totp_code_failure(IdentityError::unavailable(""))), K::kUnavailable);
}

TEST(SignInFailures, PasswordPolicyRefusalsKeepTheProvidersWords) {
  auto policy = std::get<InvalidInput>(password_failure("password", IdentityError::rejected("Password is too short")));
  EXPECT_EQ(policy, (InvalidInput{"password", "password_policy", "Password is too short", std::nullopt, std::nullopt}));
  EXPECT_TRUE(std::holds_alternative<InvalidInput>(
      password_failure("p", IdentityError::rejected("violates PasswordComplexity"))));
  EXPECT_EQ(testing::provider_error_kind(password_failure("p", IdentityError::rejected("something else"))),
            K::kRejected);
  EXPECT_EQ(refusal_of(password_failure("p", IdentityError::of(K::kLinkInvalid))), Refusal::kLinkInvalid);
  EXPECT_EQ(check_password_length("new_password", "1234567"),
            (InvalidInput{"new_password", "password_too_short", "new_password must be at least 8 characters", 8,
                          std::nullopt}));
  EXPECT_EQ(check_password_length("p", "12345678"), std::nullopt);
}

class GuardsTest : public ::testing::Test {
 protected:
  IdentityTestEnv env_;
};

TEST_F(GuardsTest, AddressLimitIs30In300Seconds) {
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(check_sign_in_attempts(env_.ctx(), "10.0.0.1", std::nullopt).has_value());
  auto refused = check_sign_in_attempts(env_.ctx(), "10.0.0.1", std::nullopt);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refusal_of(refused.error()), Refusal::kRateLimited);
  EXPECT_TRUE(check_sign_in_attempts(env_.ctx(), "10.0.0.2", std::nullopt).has_value());
  env_.clock().advance(301s);
  EXPECT_TRUE(check_sign_in_attempts(env_.ctx(), "10.0.0.1", std::nullopt).has_value());
}

TEST_F(GuardsTest, AccountLimitIs10In900SecondsAcrossAddresses) {
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(check_sign_in_attempts_for(env_.ctx(), "10.0.0." + std::to_string(i), "totp", "org-1", "user-1"));
  }
  EXPECT_FALSE(check_sign_in_attempts_for(env_.ctx(), "10.0.1.1", "totp", "org-1", "user-1").has_value());
}

TEST_F(GuardsTest, RecordSignInActivatesInvitedPeople) {
  env_.user.status = store::UserStatus::kInvited;
  env_.user.invite_sent_at = env_.clock().now();
  env_.save_user();
  auto recorded = record_sign_in(env_.ctx(), env_.user, "password");
  ASSERT_TRUE(recorded.has_value());
  EXPECT_EQ(recorded->status, store::UserStatus::kActive);
  EXPECT_FALSE(recorded->invite_sent_at.has_value());
  EXPECT_EQ(recorded->last_login_at, env_.clock().now());
  auto events = env_.stores().users->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].subject, "ruk.events.v1.user.updated");
  EXPECT_EQ(events[1].subject, "ruk.events.v1.user.logged_in");
}

TEST_F(GuardsTest, RecordSignInRefusesDeactivatedPeopleAndGivesUpAfterFiveRaces) {
  env_.user.status = store::UserStatus::kDeactivated;
  env_.save_user();
  EXPECT_EQ(refusal_of(record_sign_in(env_.ctx(), env_.user, "password").error()), Refusal::kUnauthenticated);

  env_.user.status = store::UserStatus::kActive;
  env_.save_user();
  env_.stores().users->concurrent_changes = 4;
  EXPECT_TRUE(record_sign_in(env_.ctx(), env_.user, "password").has_value());
  env_.stores().users->concurrent_changes = 5;
  auto raced = record_sign_in(env_.ctx(), env_.user, "password");
  ASSERT_FALSE(raced.has_value());
  EXPECT_EQ(refusal_of(raced.error()), Refusal::kUserChanged);
}

TEST_F(GuardsTest, IssuerOrganisationWithoutUserManagement) {
  env_.organisation.issuer_org_id = "zitadel-org";
  EXPECT_EQ(require_issuer_organisation(env_.ctx(), env_.organisation), "zitadel-org");
  env_.organisation.issuer_org_id.reset();
  auto missing = require_issuer_organisation(env_.ctx(), env_.organisation);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(refusal_of(missing.error()), Refusal::kIssuerOrganisationMissing);
}

}  // namespace
}  // namespace ruk::identity
