// The identity error table, the attempt limits, recording a sign-in and the provider-side
// organisation.
#include "ruk/core/identity/sign_in_guards.hpp"

#include <gtest/gtest.h>

#include "identity_test_env.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"

namespace ruk::identity {
namespace {

using namespace std::chrono_literals;
using K = IdentityError::Kind;
using testing::IdentityTestEnv;

TEST(IdentityErrorToApiError, Table) {
  struct Case {
    IdentityError error;
    std::uint16_t status;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {IdentityError::of(K::kInvalidCredentials), 401, "invalid_credentials", "the email or password is incorrect"},
      {IdentityError::of(K::kLinkInvalid), 401, "link_invalid", "this link or code has expired or was already used"},
      {IdentityError::of(K::kUserDeactivated), 403, "user_deactivated", "this user is deactivated"},
      {IdentityError::of(K::kCredentialsRejected), 401, "invalid_credentials", "the email or password is incorrect"},
      {IdentityError::policy_denied(PolicyReason::kMissingSecondFactor), 403, "missing_second_factor",
       "the organisation's sign-in policy doesn't allow this"},
      {IdentityError::of(K::kNoPasskey), 409, "no_passkey", "this account has no passkey registered"},
      {IdentityError::of(K::kEmailTaken), 409, "email_taken", "a user with this email already exists"},
      {IdentityError::of(K::kNotFound), 404, "not_found", "identity not found"},
      {IdentityError::rejected("Nope"), 422, "validation_failed", "Nope"},
      {IdentityError::unsupported("TOTP"), 422, "unsupported",
       "TOTP is not supported by this installation's identity provider"},
      {IdentityError::unavailable("connection refused to idp.internal"), 503, "identity_unavailable",
       "sign-in is temporarily unavailable, try again shortly"},
  };
  for (const auto& c : cases) {
    auto e = identity_error_to_api_error(c.error);
    EXPECT_EQ(e.status, c.status) << c.code;
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.message, c.message);
    EXPECT_FALSE(e.field.has_value());
    EXPECT_FALSE(e.details.has_value());
    EXPECT_EQ(e.reason.has_value(), c.error.kind == K::kRejected);
  }
}

TEST(PasswordErrors, PolicyMessagesKeepTheProvidersWords) {
  auto policy = password_error_to_api_error("password", IdentityError::rejected("Password is too short"));
  EXPECT_EQ(policy.reason, "password_policy");
  EXPECT_EQ(policy.message, "Password is too short");
  EXPECT_EQ(policy.field, "password");
  EXPECT_EQ(password_error_to_api_error("p", IdentityError::rejected("violates PasswordComplexity")).reason,
            "password_policy");
  EXPECT_EQ(password_error_to_api_error("p", IdentityError::rejected("something else")).reason, "identity_rejected");
  EXPECT_EQ(password_error_to_api_error("p", IdentityError::of(K::kLinkInvalid)).code, "link_invalid");
  auto short_pw = check_password_length("new_password", "1234567");
  ASSERT_TRUE(short_pw.has_value());
  EXPECT_EQ(short_pw->message, "new_password must be at least 8 characters");
  EXPECT_EQ(short_pw->details, (boost::json::value{{"min", 8}}));
}

TEST(CredentialErrors, OnlyPolicyAndUnavailabilityKeepTheirAnswers) {
  EXPECT_EQ(credential_check_error(IdentityError::of(K::kNoPasskey)).code, "invalid_credentials");
  EXPECT_EQ(credential_check_error(IdentityError::unsupported("x")).code, "invalid_credentials");
  EXPECT_EQ(credential_check_error(IdentityError::policy_denied(PolicyReason::kSsoEnforced)).code, "sso_enforced");
  EXPECT_EQ(credential_check_error(IdentityError::unavailable("")).status, 503);
  EXPECT_EQ(totp_code_error(IdentityError::of(K::kInvalidCredentials)).code, "invalid_code");
  EXPECT_EQ(totp_code_error(IdentityError::unavailable("")).code, "identity_unavailable");
}

class GuardsTest : public ::testing::Test {
 protected:
  IdentityTestEnv env_;
};

TEST_F(GuardsTest, AddressLimitIs30In300Seconds) {
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(check_sign_in_attempts(env_.ctx(), "10.0.0.1", std::nullopt).has_value());
  auto refused = check_sign_in_attempts(env_.ctx(), "10.0.0.1", std::nullopt);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().status, 429);
  EXPECT_EQ(refused.error().message, "too many attempts, try again later");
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
  EXPECT_EQ(record_sign_in(env_.ctx(), env_.user, "password").error().code, "unauthenticated");

  env_.user.status = store::UserStatus::kActive;
  env_.save_user();
  env_.stores().users->concurrent_changes = 4;
  EXPECT_TRUE(record_sign_in(env_.ctx(), env_.user, "password").has_value());
  env_.stores().users->concurrent_changes = 5;
  auto raced = record_sign_in(env_.ctx(), env_.user, "password");
  ASSERT_FALSE(raced.has_value());
  EXPECT_EQ(raced.error().code, "user_changed");
}

TEST_F(GuardsTest, IssuerOrganisationWithoutUserManagement) {
  env_.organisation.issuer_org_id = "zitadel-org";
  EXPECT_EQ(require_issuer_organisation(env_.ctx(), env_.organisation), "zitadel-org");
  env_.organisation.issuer_org_id.reset();
  auto missing = require_issuer_organisation(env_.ctx(), env_.organisation);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().status, 409);
  EXPECT_EQ(missing.error().code, "issuer_org_missing");
}

}  // namespace
}  // namespace ruk::identity
