// Login completion: the one place every sign-in ends. It applies the organisation's sign-in
// policy to what the identity provider verified, moves the flow to its second-factor stage, or
// exchanges the provider session for the issuer's tokens and issues a session (or, for the
// desktop app, a one-time grant code). Also the small lookups the sign-in endpoints share.
// Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/core/identity/auth_error.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/identity/login_flow.hpp"
#include "ruk/core/identity/sessions.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/user_record.hpp"

namespace ruk::identity {

enum class LoginStatus { kSignedIn, kMfaRequired, kMfaSetupRequired };
enum class MfaMethod { kTotp, kPasskey };

[[nodiscard]] std::string_view login_status_text(LoginStatus status);
[[nodiscard]] std::string_view mfa_method_text(MfaMethod method);

// The 200 answer of every sign-in step that can finish a sign-in.
struct LoginProgress {
  LoginStatus status = LoginStatus::kSignedIn;
  std::optional<std::string> return_to;
  std::vector<MfaMethod> mfa_methods;
  std::optional<std::string> flow_token;
  std::optional<std::string> code;
};

// LoginProgress as JSON, keys in order, optional ones only when set.
[[nodiscard]] std::string login_progress_json(const LoginProgress& progress);

struct FlowCookieKeep {};
struct FlowCookieSet {
  std::string token;
};
struct FlowCookieClear {};
using FlowCookie = std::variant<FlowCookieKeep, FlowCookieSet, FlowCookieClear>;

struct LoginOutcome {
  LoginProgress progress;
  std::optional<IssuedSession> session;
  FlowCookie flow_cookie;
};

struct LoginMethod {
  enum class Kind { kSso, kPassword, kMagicLink, kPasskey };
  Kind kind = Kind::kPassword;
  std::string idp_id;          // kSso
  bool user_verified = false;  // kPasskey
};

// "sso:" + idp id, "password", "magic_link" or "passkey".
[[nodiscard]] std::string login_method_text(const LoginMethod& method);

[[nodiscard]] Result<LoginOutcome, AuthError> complete_login(const IdentityContext& ctx,
                                                             const store::OrganisationRecord& organisation,
                                                             const store::UserRecord& user, LoginFlow flow,
                                                             const std::optional<std::string>& flow_token);

// The organisation whose slug, trimmed and lower-cased, is given; nothing when there is none.
[[nodiscard]] Result<std::optional<store::OrganisationRecord>, AuthError> organisation_by_slug(
    const IdentityContext& ctx, std::string_view slug);

struct SignInUser {
  store::UserRecord user;
  std::string subject;
};

// The active person with that address and a linked identity, or nothing.
[[nodiscard]] Result<std::optional<SignInUser>, AuthError> find_sign_in_user(const IdentityContext& ctx,
                                                                             const std::string& organisation_id,
                                                                             const std::string& email_lower);

struct SecondFactorFlow {
  LoginFlow flow;
  store::OrganisationRecord organisation;
  store::UserRecord user;
};

// A flow waiting for a second factor, with its organisation and person; Refusal::kLoginExpired
// when there is none or it is at another stage or has no provider session.
[[nodiscard]] Result<SecondFactorFlow, AuthError> load_second_factor_flow(const IdentityContext& ctx,
                                                                          const std::optional<std::string>& token);

// code_challenge_refusal() unless the text is an S256 challenge.
[[nodiscard]] Result<void, AuthError> check_code_challenge(std::string_view code_challenge);

// The organisation record, or Refusal::kOrganisationNotFound.
[[nodiscard]] Result<store::OrganisationRecord, AuthError> require_organisation(const IdentityContext& ctx,
                                                                                const std::string& organisation_id);
// The person, or Refusal::kUserNotFound.
[[nodiscard]] Result<store::UserRecord, AuthError> require_user(const IdentityContext& ctx,
                                                                const std::string& organisation_id,
                                                                const std::string& user_id);

}  // namespace ruk::identity
