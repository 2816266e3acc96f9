// How the identity area's failures are answered (one mapping for all of them), the login cookie
// and the principal checks the sign-in routes share.
#include "ruk/api/http/auth/auth_errors.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "ruk/api/http/auth/login_cookie.hpp"
#include "ruk/api/http/auth/step_up_guard.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"

namespace ruk::api::auth {
namespace {

using identity::IdentityError;
using identity::PolicyReason;
using identity::Refusal;
using K = IdentityError::Kind;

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

// Guards the answers that clients rely on: each failure kind keeps its status, code, message,
// field, reason and details.
TEST(AuthErrorToApiError, Table) {
  struct Case {
    identity::AuthError error;
    const char* body;  // the error body as compact JSON
    std::uint16_t status;
  };
  using identity::InvalidInput;
  using identity::StepUpMethod;
  using identity::StepUpNeeded;
  const Case cases[] = {
      {Refusal::kUnauthenticated, R"({"error":{"code":"unauthenticated","message":"a valid session is required"}})", 401},
      {Refusal::kInvalidGrant,
       R"({"error":{"code":"invalid_grant","message":"the sign-in code is invalid or has expired, sign in again"}})",
       400},
      {Refusal::kBrowserSessionRequired,
       R"({"error":{"code":"session_required","message":"only a browser session can be handed to the app"}})", 403},
      {Refusal::kUserNotFound, R"({"error":{"code":"not_found","message":"user not found"}})", 404},
      {Refusal::kEmailUnavailable,
       R"({"error":{"code":"email_unavailable","message":"email isn't set up for this installation: an administrator )"
       R"(has to configure SMTP (SMTP_HOST, EMAIL_FROM, \u2026) or EMAIL_TRANSPORT for ruk-jobs"}})",
       503},
      {StepUpNeeded{StepUpNeeded::Kind::kRequired, {StepUpMethod::kPassword}},
       R"({"error":{"code":"step_up_required","message":"confirm it's you to continue","details":{"methods":["password"]}}})",
       403},
      {StepUpNeeded{StepUpNeeded::Kind::kNoMethod, {StepUpMethod::kPasskey, StepUpMethod::kTotp}},
       R"({"error":{"code":"no_step_up_method","message":"there is no way to confirm it's you yet; add a passkey or )"
       R"(an authenticator app","details":{"setup":["passkey","totp"]}}})",
       403},
      {identity::check_password_length("new_password", "1234567").value(),
       R"({"error":{"code":"validation_failed","message":"new_password must be at least 8 characters",)"
       R"("field":"new_password","reason":"password_too_short","details":{"min":8}}})",
       422},
      {identity::password_failure("password", IdentityError::rejected("Password is too short")),
       R"({"error":{"code":"validation_failed","message":"Password is too short","field":"password",)"
       R"("reason":"password_policy"}})",
       422},
      {identity::code_challenge_refusal(),
       R"j({"error":{"code":"validation_failed","message":"code_challenge must be an S256 challenge (43 base64url )j"
       R"j(characters)"}})j",
       422},
      {identity::credential_check_failure(IdentityError::policy_denied(PolicyReason::kSsoEnforced)),
       R"({"error":{"code":"sso_enforced","message":"the organisation's sign-in policy doesn't allow this"}})", 403},
      {store::StoreError::transient("busy"),
       R"({"error":{"code":"unavailable","message":"the service is briefly unavailable, try again shortly"}})", 503},
      {identity::InternalFault{"a secret cause"}, R"({"error":{"code":"internal","message":"an internal error occurred"}})",
       500},
  };
  for (const auto& c : cases) {
    const ApiError e = api_error_of(c.error);
    EXPECT_EQ(e.status, c.status) << c.body;
    EXPECT_EQ(boost::json::parse(error_body_json(e)), boost::json::parse(c.body));
  }
}

TEST(LoginFlowToken, CookieWinsThenTheHeader) {
  Headers both{{"cookie", "ruk_login=from-cookie"}, {"ruk-login-flow", "from-header"}};
  EXPECT_EQ(login_flow_token(both, false), "from-cookie");
  // Over TLS only the __Host- name is read.
  EXPECT_EQ(login_flow_token(both, true), "from-header");
  EXPECT_EQ(login_flow_token(Headers{{"cookie", "__Host-ruk_login=x"}}, true), "x");
  EXPECT_EQ(login_flow_token(Headers{{"ruk-login-flow", "  t1  "}}, false), "t1");
  EXPECT_EQ(login_flow_token(Headers{{"ruk-login-flow", "   "}}, false), std::nullopt);
  EXPECT_EQ(login_flow_token(Headers{{"ruk-login-flow", "t\xc3\xa9"}}, false), std::nullopt);
  auto headers = sign_in_headers(true, "tok");
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[0], (std::pair<std::string, std::string>{"cache-control", "no-store"}));
  EXPECT_EQ(headers[1].second, "__Host-ruk_login=tok; HttpOnly; SameSite=Lax; Secure; Path=/; Max-Age=900");
}

TEST(StepUpGuard, PrincipalMatchesEmailOnlyForASignedInLinkedPerson) {
  Principal p;
  p.user.email_lower = "jane@acme.example";
  p.user.status = store::UserStatus::kActive;
  p.user.identity = store::UserIdentity{"iss", "sub"};
  EXPECT_FALSE(principal_matches_email(p, "jane@acme.example"));
  p.session = store::SessionRecord{};
  EXPECT_TRUE(principal_matches_email(p, "jane@acme.example"));
  EXPECT_FALSE(principal_matches_email(p, "Jane@acme.example"));
  p.user.identity.reset();
  EXPECT_FALSE(principal_matches_email(p, "jane@acme.example"));
}

}  // namespace
}  // namespace ruk::api::auth
