// A scriptable identity provider for tests: people with passwords, authenticator codes, passkeys
// and link codes, provider sign-in sessions that record what they verified, and an authorisation
// step that mints codes at the fake issuer. Every operation can be made to fail.
// Safe to call from several threads; the script is set up before use.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ruk/core/identity/identity_provider.hpp"

namespace ruk::identity::testing {

class FakeIssuer;

struct ScriptedPerson {
  std::optional<std::string> password = {};
  bool totp_enrolled = false;
  std::string totp_code = "123456";
  std::vector<std::string> passkeys = {};
  bool passkey_user_verified = true;  // what a good passkey answer proves
};

class ScriptedProvider final : public IdentityProvider {
 public:
  ScriptedProvider();

  Capabilities caps;
  std::map<std::string, ScriptedPerson> people;  // by subject
  // Operations named here fail with the error instead of running.
  std::map<std::string, IdentityError> failures;
  // Finished identity-provider intents by id (retrieve_idp_intent answers them).
  std::map<std::string, IdpIntent> intents;
  // The idp id the checks report (for organisation sign-on sessions).
  std::optional<std::string> checks_idp;
  // When set, finish_auth_request answers callbacks that the issuer's authorise step accepts.
  FakeIssuer* issuer = nullptr;
  std::string redirect_uri = "https://ruk.example/api/v1/auth/callback";

  int calls(const std::string& operation) const;

  Capabilities capabilities() const override;
  std::vector<std::string> login_scopes(const std::optional<std::string>& issuer_org_id) const override;
  IdResult<SignUpResult> sign_up(const SignUpRequest& request) override;
  IdStatus withdraw_sign_up(const SignUpResult& created) override;
  IdResult<std::string> create_organisation(const SignUpRequest& request) override;
  IdResult<std::string> create_identity_user(const std::string&, const NewIdpUser&) override;
  IdStatus resend_invite(const std::string&) override;
  IdStatus delete_identity_user(const std::string&) override;
  IdStatus accept_invite_code(const std::string& subject, AcceptKind kind, const std::string& code) override;
  IdStatus set_user_attributes(const std::string&, const std::string&, const std::string&) override;
  IdResult<std::string> provision_user(const std::string&, const NewIdpUser&) override;
  IdStatus deactivate_identity_user(const std::string&, bool) override;
  IdStatus rename_user(const std::string& subject, const std::string& display_name) override;
  IdStatus end_identity_sessions(const std::string& subject) override;
  IdResult<std::optional<IdentityUser>> find_identity_user(const std::string&) override;
  IdResult<std::string> export_identity_user(const std::string&) override;
  IdResult<LoginSession> start_login(const std::string& subject) override;
  IdResult<FinishedLogin> finish_login(const LoginSession& session, const ProviderCheck& check) override;
  IdResult<LoginSessionChecks> login_session_checks(const LoginSession& session) override;
  IdResult<std::string> finish_auth_request(const LoginSession& session, const std::string& auth_request_id) override;
  std::optional<std::string> auth_request_id(std::string_view authorize_location) const override;
  IdResult<std::string> start_idp_intent(const std::string&, const std::string&, const std::string&) override;
  IdResult<IdpIntent> retrieve_idp_intent(const std::string&, const std::string&) override;
  IdResult<std::string> create_idp_user(const std::string&, const IdpIntent&, const NewIdpUser&) override;
  IdResult<LoginSession> create_intent_session(const std::string&, const std::string&, const std::string&) override;
  IdResult<std::string> create_idp(const std::string&, const std::string&) override;
  IdStatus delete_idp(const std::string&, const std::string&) override;
  IdResult<std::string> saml_metadata(const std::string&) override;
  std::optional<std::string> login_policy_hint(const std::optional<std::string>&) const override;
  IdStatus set_login_policy(const std::string&, const std::string&) override;
  IdResult<std::string> request_password_reset(const std::string& subject) override;
  IdStatus complete_password_reset(const std::string& subject, const std::string& code,
                                   const std::string& new_password) override;
  IdStatus set_password(const std::string& subject, const std::string& password) override;
  IdResult<MfaStatus> mfa_status(const std::string& subject) override;
  IdResult<TotpRegistration> start_totp_registration(const std::string& subject) override;
  IdStatus verify_totp_registration(const std::string& subject, const std::string& code) override;
  IdStatus remove_totp(const std::string&) override;
  IdResult<PasskeyRegistrationStart> start_passkey_registration(const std::string& subject,
                                                                const std::string& rp_id) override;
  IdStatus finish_passkey_registration(const std::string& subject, const std::string& passkey_id,
                                       const std::string& credential_json, const std::string& name) override;
  IdStatus remove_passkey(const std::string&, const std::string&) override;
  IdResult<std::string> sync_events(const std::string&) override;

  // Issued one-time codes, for tests that play the e-mail's recipient.
  std::string last_link_code() const;
  std::string last_reset_code() const;

 private:
  struct SessionState {
    std::string subject;
    LoginSessionChecks checks;
    std::optional<std::string> link_code;
    std::optional<std::string> challenge;
    bool challenge_uv = false;
  };
  std::optional<IdentityError> failure(const std::string& operation);

  mutable std::mutex mutex_;
  std::map<std::string, int> calls_;
  std::map<std::string, SessionState> sessions_;  // by session id
  int next_ = 0;
  std::string last_link_code_;
  std::string last_reset_code_;
  std::map<std::string, std::string> reset_codes_;  // subject -> code
  std::map<std::string, std::string> invite_codes_;  // subject -> code
  std::map<std::string, std::string> pending_totp_;  // subject -> secret
};

}  // namespace ruk::identity::testing
