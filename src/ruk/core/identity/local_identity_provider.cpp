#include "ruk/core/identity/local_identity_provider.hpp"

namespace ruk::identity {

Capabilities LocalIdentityProvider::capabilities() const { return Capabilities{}; }

std::vector<std::string> LocalIdentityProvider::login_scopes(const std::optional<std::string>&) const { return {}; }

IdResult<SignUpResult> LocalIdentityProvider::sign_up(const SignUpRequest&) {
  return fail(IdentityError::unsupported("self-serve sign-up"));
}

IdResult<std::string> LocalIdentityProvider::create_organisation(const SignUpRequest&) {
  return fail(IdentityError::unsupported("organisation management"));
}

IdResult<std::string> LocalIdentityProvider::create_identity_user(const std::string&, const NewIdpUser&) {
  return fail(IdentityError::unsupported("user management"));
}

IdStatus LocalIdentityProvider::resend_invite(const std::string&) {
  return fail(IdentityError::unsupported("user management"));
}

IdStatus LocalIdentityProvider::delete_identity_user(const std::string&) {
  return fail(IdentityError::unsupported("user management"));
}

IdStatus LocalIdentityProvider::accept_invite_code(const std::string&, AcceptKind, const std::string&) {
  return fail(IdentityError::unsupported("user management"));
}

IdStatus LocalIdentityProvider::set_user_attributes(const std::string&, const std::string&, const std::string&) {
  return fail(IdentityError::unsupported("user management"));
}

IdResult<std::string> LocalIdentityProvider::provision_user(const std::string&, const NewIdpUser&) {
  return fail(IdentityError::unsupported("user management"));
}

IdStatus LocalIdentityProvider::deactivate_identity_user(const std::string&, bool) {
  return fail(IdentityError::unsupported("user management"));
}

IdStatus LocalIdentityProvider::end_identity_sessions(const std::string&) {
  return fail(IdentityError::unsupported("user management"));
}

IdResult<std::optional<IdentityUser>> LocalIdentityProvider::find_identity_user(const std::string&) {
  return fail(IdentityError::unsupported("user management"));
}

IdResult<std::string> LocalIdentityProvider::export_identity_user(const std::string&) {
  return fail(IdentityError::unsupported("user export"));
}

IdResult<LoginSession> LocalIdentityProvider::start_login(const std::string&) {
  return fail(IdentityError::unsupported("session login"));
}

IdResult<FinishedLogin> LocalIdentityProvider::finish_login(const LoginSession&, const ProviderCheck&) {
  return fail(IdentityError::unsupported("session login"));
}

IdResult<LoginSessionChecks> LocalIdentityProvider::login_session_checks(const LoginSession&) {
  return fail(IdentityError::unsupported("session login"));
}

IdResult<std::string> LocalIdentityProvider::finish_auth_request(const LoginSession&, const std::string&) {
  return fail(IdentityError::unsupported("session login"));
}

std::optional<std::string> LocalIdentityProvider::auth_request_id(std::string_view) const { return std::nullopt; }

IdResult<std::string> LocalIdentityProvider::start_idp_intent(const std::string&, const std::string&,
                                                              const std::string&) {
  return fail(IdentityError::unsupported("organisation IdPs"));
}

IdResult<IdpIntent> LocalIdentityProvider::retrieve_idp_intent(const std::string&, const std::string&) {
  return fail(IdentityError::unsupported("organisation IdPs"));
}

IdResult<std::string> LocalIdentityProvider::create_idp_user(const std::string&, const IdpIntent&, const NewIdpUser&) {
  return fail(IdentityError::unsupported("organisation IdPs"));
}

IdResult<LoginSession> LocalIdentityProvider::create_intent_session(const std::string&, const std::string&,
                                                                    const std::string&) {
  return fail(IdentityError::unsupported("organisation IdPs"));
}

IdResult<std::string> LocalIdentityProvider::create_idp(const std::string&, const std::string&) {
  return fail(IdentityError::unsupported("organisation IdPs"));
}

IdStatus LocalIdentityProvider::delete_idp(const std::string&, const std::string&) {
  return fail(IdentityError::unsupported("organisation IdPs"));
}

IdResult<std::string> LocalIdentityProvider::saml_metadata(const std::string&) {
  return fail(IdentityError::unsupported("organisation IdPs"));
}

std::optional<std::string> LocalIdentityProvider::login_policy_hint(const std::optional<std::string>&) const {
  return std::nullopt;
}

IdStatus LocalIdentityProvider::set_login_policy(const std::string&, const std::string&) {
  return fail(IdentityError::unsupported("organisation login policy"));
}

IdResult<std::string> LocalIdentityProvider::request_password_reset(const std::string&) {
  return fail(IdentityError::unsupported("password reset"));
}

IdStatus LocalIdentityProvider::complete_password_reset(const std::string&, const std::string&, const std::string&) {
  return fail(IdentityError::unsupported("password reset"));
}

IdStatus LocalIdentityProvider::set_password(const std::string&, const std::string&) {
  return fail(IdentityError::unsupported("passwords"));
}

IdResult<MfaStatus> LocalIdentityProvider::mfa_status(const std::string&) {
  return fail(IdentityError::unsupported("MFA"));
}

IdResult<TotpRegistration> LocalIdentityProvider::start_totp_registration(const std::string&) {
  return fail(IdentityError::unsupported("TOTP"));
}

IdStatus LocalIdentityProvider::verify_totp_registration(const std::string&, const std::string&) {
  return fail(IdentityError::unsupported("TOTP"));
}

IdStatus LocalIdentityProvider::remove_totp(const std::string&) { return fail(IdentityError::unsupported("TOTP")); }

IdResult<PasskeyRegistrationStart> LocalIdentityProvider::start_passkey_registration(const std::string&,
                                                                                     const std::string&) {
  return fail(IdentityError::unsupported("passkeys"));
}

IdStatus LocalIdentityProvider::finish_passkey_registration(const std::string&, const std::string&, const std::string&,
                                                            const std::string&) {
  return fail(IdentityError::unsupported("passkeys"));
}

IdStatus LocalIdentityProvider::remove_passkey(const std::string&, const std::string&) {
  return fail(IdentityError::unsupported("passkeys"));
}

IdResult<std::string> LocalIdentityProvider::sync_events(const std::string&) {
  return fail(IdentityError::unsupported("event sync"));
}

}  // namespace ruk::identity
