// The identity provider of the Local organisation: it holds no state, offers no capability and
// answers every asynchronous operation at once with Unsupported naming the feature. Stateless:
// safe from any thread.
#pragma once

#include "ruk/core/identity/identity_provider.hpp"

namespace ruk::identity {

class LocalIdentityProvider final : public IdentityProvider {
 public:
  [[nodiscard]] Capabilities capabilities() const override;
  [[nodiscard]] std::vector<std::string> login_scopes(const std::optional<std::string>& issuer_org_id) const override;
  [[nodiscard]] IdResult<SignUpResult> sign_up(const SignUpRequest& request) override;
  [[nodiscard]] IdResult<std::string> create_organisation(const SignUpRequest& request) override;
  [[nodiscard]] IdResult<std::string> create_identity_user(const std::string& issuer_org_id,
                                                           const NewIdpUser& user) override;
  [[nodiscard]] IdStatus resend_invite(const std::string& subject) override;
  [[nodiscard]] IdStatus delete_identity_user(const std::string& subject) override;
  [[nodiscard]] IdStatus accept_invite_code(const std::string& subject, AcceptKind kind,
                                            const std::string& code) override;
  [[nodiscard]] IdStatus set_user_attributes(const std::string& subject, const std::string& email,
                                             const std::string& display_name) override;
  [[nodiscard]] IdResult<std::string> provision_user(const std::string& issuer_org_id, const NewIdpUser& user) override;
  [[nodiscard]] IdStatus deactivate_identity_user(const std::string& subject, bool deactivate) override;
  [[nodiscard]] IdStatus end_identity_sessions(const std::string& subject) override;
  [[nodiscard]] IdResult<std::optional<IdentityUser>> find_identity_user(const std::string& email) override;
  [[nodiscard]] IdResult<std::string> export_identity_user(const std::string& subject) override;
  [[nodiscard]] IdResult<LoginSession> start_login(const std::string& subject) override;
  [[nodiscard]] IdResult<FinishedLogin> finish_login(const LoginSession& session, const ProviderCheck& check) override;
  [[nodiscard]] IdResult<LoginSessionChecks> login_session_checks(const LoginSession& session) override;
  [[nodiscard]] IdResult<std::string> finish_auth_request(const LoginSession& session,
                                                          const std::string& auth_request_id) override;
  [[nodiscard]] std::optional<std::string> auth_request_id(std::string_view authorize_location) const override;
  [[nodiscard]] IdResult<std::string> start_idp_intent(const std::string& issuer_idp_id, const std::string& success_url,
                                                       const std::string& failure_url) override;
  [[nodiscard]] IdResult<IdpIntent> retrieve_idp_intent(const std::string& intent_id,
                                                        const std::string& intent_token) override;
  [[nodiscard]] IdResult<std::string> create_idp_user(const std::string& issuer_org_id, const IdpIntent& intent,
                                                      const NewIdpUser& user) override;
  [[nodiscard]] IdResult<LoginSession> create_intent_session(const std::string& subject, const std::string& intent_id,
                                                             const std::string& intent_token) override;
  [[nodiscard]] IdResult<std::string> create_idp(const std::string& issuer_org_id,
                                                 const std::string& idp_json) override;
  [[nodiscard]] IdStatus delete_idp(const std::string& issuer_org_id, const std::string& issuer_idp_id) override;
  [[nodiscard]] IdResult<std::string> saml_metadata(const std::string& issuer_idp_id) override;
  [[nodiscard]] std::optional<std::string> login_policy_hint(
      const std::optional<std::string>& issuer_org_id) const override;
  [[nodiscard]] IdStatus set_login_policy(const std::string& issuer_org_id, const std::string& policy_json) override;
  [[nodiscard]] IdResult<std::string> request_password_reset(const std::string& subject) override;
  [[nodiscard]] IdStatus complete_password_reset(const std::string& subject, const std::string& code,
                                                 const std::string& new_password) override;
  [[nodiscard]] IdStatus set_password(const std::string& subject, const std::string& password) override;
  [[nodiscard]] IdResult<MfaStatus> mfa_status(const std::string& subject) override;
  [[nodiscard]] IdResult<TotpRegistration> start_totp_registration(const std::string& subject) override;
  [[nodiscard]] IdStatus verify_totp_registration(const std::string& subject, const std::string& code) override;
  [[nodiscard]] IdStatus remove_totp(const std::string& subject) override;
  [[nodiscard]] IdResult<PasskeyRegistrationStart> start_passkey_registration(const std::string& subject,
                                                                              const std::string& rp_id) override;
  [[nodiscard]] IdStatus finish_passkey_registration(const std::string& subject, const std::string& passkey_id,
                                                     const std::string& credential_json,
                                                     const std::string& name) override;
  [[nodiscard]] IdStatus remove_passkey(const std::string& subject, const std::string& passkey_id) override;
  [[nodiscard]] IdResult<std::string> sync_events(const std::string& cursor) override;
};

}  // namespace ruk::identity
