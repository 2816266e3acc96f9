// IdentityProvider: how the server reaches the identity provider that holds people's sign-in
// identities (provider-side accounts, sign-in sessions and credential checks, organisation
// identity providers, login policy, password reset, second factors). Callers read
// `capabilities` first; an operation whose capability is off answers Unsupported.
// Held once by the application state behind a shared pointer; implementations must allow
// concurrent calls from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/core/identity/identity_error.hpp"

namespace ruk::identity {

// What the configured provider lets the server do beyond standard OIDC.
struct Capabilities {
  bool session_login = false;
  bool magic_link = false;
  bool passkeys = false;
  bool totp = false;
  bool self_serve_signup = false;
  bool user_management = false;
  bool password_reset = false;
  bool org_idps = false;
  bool org_login_policy = false;
  bool event_sync = false;
  bool members = false;

  friend bool operator==(const Capabilities&, const Capabilities&) = default;
};

// The provider's sign-in session for one person, carried in the login flow between steps.
struct LoginSession {
  std::string session_id;
  std::string session_token;
  std::string subject;

  friend bool operator==(const LoginSession&, const LoginSession&) = default;
};

// The checks a sign-in session can be shown (the second argument of finish_login).
namespace check {
struct Password {
  std::string password;
};
struct LinkRequest {};
struct LinkCode {
  std::string code;
};
struct TotpCode {
  std::string code;
};
struct PasskeyChallenge {
  bool require_user_verification = false;
  std::string rp_id;
};
struct PasskeyAnswer {
  std::string credential_json;  // the browser's assertion, as JSON text
};
}  // namespace check

using ProviderCheck = std::variant<check::Password, check::LinkRequest, check::LinkCode, check::TotpCode,
                                   check::PasskeyChallenge, check::PasskeyAnswer>;

struct FinishedLogin {
  LoginSession session;
  std::optional<std::string> link_code;             // after a link request
  std::optional<std::string> request_options_json;  // WebAuthn request options after a passkey challenge
};

// What the provider's sign-in session has verified.
struct LoginSessionChecks {
  std::optional<std::string> idp;  // may be present and empty
  bool password = false;
  bool magic_link = false;
  bool second_factor = false;
  std::optional<bool> passkey;  // present after a passkey check: whether it verified the user
};

// A passkey as the provider lists it: its id (what removing it takes) and the name it was given.
struct RegisteredPasskey {
  std::string id;
  std::string name;
  friend bool operator==(const RegisteredPasskey&, const RegisteredPasskey&) = default;
};

struct MfaStatus {
  std::vector<RegisteredPasskey> passkeys;  // in the provider's order
  bool password_set = false;
  bool totp_enrolled = false;
};

enum class AcceptKind { kInvite, kVerify };

// The outcome of a finished sign-in at an organisation identity provider.
struct IdpIntent {
  std::string idp_id;                         // the provider's id of the answering identity provider
  std::optional<std::string> linked_subject;  // the person already linked to this provider account
  std::optional<std::string> email;
  bool email_verified = false;
  std::optional<std::string> display_name;
  std::string intent_id;
  std::string intent_token;
  std::string account_json;  // the provider account, handed back when a person is created or linked
};

struct NewIdpUser {
  std::string email;
  std::string display_name;
  std::string locale;
};

struct TotpRegistration {
  std::string uri;  // otpauth:// address
  std::string secret;
};

struct PasskeyRegistrationStart {
  std::string passkey_id;
  std::string public_key_json;  // WebAuthn creation options
};

struct SignUpRequest {
  std::string organisation_name;
  std::string organisation_id;
  std::string organisation_slug;
  struct Owner {
    std::string email;
    std::string display_name;
    std::string locale;
    bool email_verified = false;
  };
  std::optional<Owner> owner;
};

// What the provider made of a sign-up: the organisation at the provider and, when an owner came
// with it, the owner's subject and the code that verifies their address (none when it gives none).
struct SignUpResult {
  std::string issuer_org_id;
  std::optional<std::string> owner_subject;
  std::optional<std::string> email_code;
  friend bool operator==(const SignUpResult&, const SignUpResult&) = default;
};

struct IdentityUser {
  std::string subject;
  std::string email;
  std::string display_name;
};

template <class T>
using IdResult = Result<T, IdentityError>;
using IdStatus = Result<void, IdentityError>;

class IdentityProvider {
 public:
  virtual ~IdentityProvider() = default;

  [[nodiscard]] virtual Capabilities capabilities() const = 0;
  [[nodiscard]] virtual std::vector<std::string> login_scopes(const std::optional<std::string>& issuer_org_id) const = 0;

  [[nodiscard]] virtual IdResult<SignUpResult> sign_up(const SignUpRequest& request) = 0;
  // Undoes at the provider what sign_up made, when the sign-up could not be stored. Providers
  // without it answer Unsupported "organisation management".
  [[nodiscard]] virtual IdStatus withdraw_sign_up(const SignUpResult& created);
  [[nodiscard]] virtual IdResult<std::string> create_organisation(const SignUpRequest& request) = 0;
  [[nodiscard]] virtual IdResult<std::string> create_identity_user(const std::string& issuer_org_id,
                                                                   const NewIdpUser& user) = 0;
  [[nodiscard]] virtual IdStatus resend_invite(const std::string& subject) = 0;
  [[nodiscard]] virtual IdStatus delete_identity_user(const std::string& subject) = 0;
  [[nodiscard]] virtual IdStatus accept_invite_code(const std::string& subject, AcceptKind kind,
                                                    const std::string& code) = 0;
  [[nodiscard]] virtual IdStatus set_user_attributes(const std::string& subject, const std::string& email,
                                                     const std::string& display_name) = 0;
  [[nodiscard]] virtual IdResult<std::string> provision_user(const std::string& issuer_org_id,
                                                             const NewIdpUser& user) = 0;
  [[nodiscard]] virtual IdStatus deactivate_identity_user(const std::string& subject, bool deactivate) = 0;
  // Providers without their own renaming answer Unsupported "changing a user's name".
  [[nodiscard]] virtual IdStatus rename_user(const std::string& subject, const std::string& display_name);
  [[nodiscard]] virtual IdStatus end_identity_sessions(const std::string& subject) = 0;
  [[nodiscard]] virtual IdResult<std::optional<IdentityUser>> find_identity_user(const std::string& email) = 0;
  [[nodiscard]] virtual IdResult<std::string> export_identity_user(const std::string& subject) = 0;

  [[nodiscard]] virtual IdResult<LoginSession> start_login(const std::string& subject) = 0;
  [[nodiscard]] virtual IdResult<FinishedLogin> finish_login(const LoginSession& session, const ProviderCheck& check) = 0;
  [[nodiscard]] virtual IdResult<LoginSessionChecks> login_session_checks(const LoginSession& session) = 0;
  [[nodiscard]] virtual IdResult<std::string> finish_auth_request(const LoginSession& session,
                                                                  const std::string& auth_request_id) = 0;
  [[nodiscard]] virtual std::optional<std::string> auth_request_id(std::string_view authorize_location) const = 0;

  [[nodiscard]] virtual IdResult<std::string> start_idp_intent(const std::string& issuer_idp_id,
                                                               const std::string& success_url,
                                                               const std::string& failure_url) = 0;
  [[nodiscard]] virtual IdResult<IdpIntent> retrieve_idp_intent(const std::string& intent_id,
                                                                const std::string& intent_token) = 0;
  [[nodiscard]] virtual IdResult<std::string> create_idp_user(const std::string& issuer_org_id, const IdpIntent& intent,
                                                              const NewIdpUser& user) = 0;
  // Providers without their own linking answer Unsupported "linking an IdP account to an existing user".
  [[nodiscard]] virtual IdStatus link_idp_account(const std::string& subject, const IdpIntent& intent);
  // Providers without their own listing answer Unsupported "listing a user's IdP links".
  [[nodiscard]] virtual IdResult<bool> list_idp_links(const std::string& subject, const std::string& idp_id);
  [[nodiscard]] virtual IdResult<LoginSession> create_intent_session(const std::string& subject,
                                                                     const std::string& intent_id,
                                                                     const std::string& intent_token) = 0;
  [[nodiscard]] virtual IdResult<std::string> create_idp(const std::string& issuer_org_id,
                                                         const std::string& idp_json) = 0;
  [[nodiscard]] virtual IdStatus delete_idp(const std::string& issuer_org_id, const std::string& issuer_idp_id) = 0;
  [[nodiscard]] virtual IdResult<std::string> saml_metadata(const std::string& issuer_idp_id) = 0;
  [[nodiscard]] virtual std::optional<std::string> login_policy_hint(
      const std::optional<std::string>& issuer_org_id) const = 0;
  [[nodiscard]] virtual IdStatus set_login_policy(const std::string& issuer_org_id, const std::string& policy_json) = 0;

  [[nodiscard]] virtual IdResult<std::string> request_password_reset(const std::string& subject) = 0;
  [[nodiscard]] virtual IdStatus complete_password_reset(const std::string& subject, const std::string& code,
                                                         const std::string& new_password) = 0;
  [[nodiscard]] virtual IdStatus set_password(const std::string& subject, const std::string& password) = 0;

  [[nodiscard]] virtual IdResult<MfaStatus> mfa_status(const std::string& subject) = 0;
  [[nodiscard]] virtual IdResult<TotpRegistration> start_totp_registration(const std::string& subject) = 0;
  [[nodiscard]] virtual IdStatus verify_totp_registration(const std::string& subject, const std::string& code) = 0;
  [[nodiscard]] virtual IdStatus remove_totp(const std::string& subject) = 0;
  [[nodiscard]] virtual IdResult<PasskeyRegistrationStart> start_passkey_registration(const std::string& subject,
                                                                                      const std::string& rp_id) = 0;
  [[nodiscard]] virtual IdStatus finish_passkey_registration(const std::string& subject, const std::string& passkey_id,
                                                             const std::string& credential_json,
                                                             const std::string& name) = 0;
  [[nodiscard]] virtual IdStatus remove_passkey(const std::string& subject, const std::string& passkey_id) = 0;
  [[nodiscard]] virtual IdResult<std::string> sync_events(const std::string& cursor) = 0;
};

}  // namespace ruk::identity
