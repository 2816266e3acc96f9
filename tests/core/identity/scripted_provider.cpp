#include <algorithm>

#include "scripted_provider.hpp"

#include <boost/json.hpp>

#include "fake_issuer.hpp"
#include "ruk/base/form_urlencoded.hpp"
#include "ruk/base/json.hpp"

namespace ruk::identity::testing {
namespace {

IdentityError unknown_session() { return IdentityError::of(IdentityError::Kind::kNotFound); }

}  // namespace

ScriptedProvider::ScriptedProvider() {
  caps.session_login = true;
  caps.magic_link = true;
  caps.passkeys = true;
  caps.totp = true;
  caps.user_management = true;
  caps.password_reset = true;
  caps.org_idps = true;
}

std::optional<IdentityError> ScriptedProvider::failure(const std::string& operation) {
  ++calls_[operation];
  auto it = failures.find(operation);
  if (it == failures.end()) return std::nullopt;
  return it->second;
}

int ScriptedProvider::calls(const std::string& operation) const {
  std::lock_guard lock(mutex_);
  auto it = calls_.find(operation);
  return it == calls_.end() ? 0 : it->second;
}

Capabilities ScriptedProvider::capabilities() const { return caps; }
std::vector<std::string> ScriptedProvider::login_scopes(const std::optional<std::string>& issuer_org_id) const {
  if (!issuer_org_id) return {};
  return {"urn:org:" + *issuer_org_id};
}

#define RUK_SCRIPTED_FAILURE(name)                       \
  std::lock_guard lock(mutex_);                          \
  if (auto e = failure(name)) return fail(std::move(*e))

IdResult<SignUpResult> ScriptedProvider::sign_up(const SignUpRequest& request) {
  RUK_SCRIPTED_FAILURE("sign_up");
  SignUpResult created{"issuer-org-" + request.organisation_slug, std::nullopt, std::nullopt};
  if (request.owner) {
    created.owner_subject = "subject-" + request.owner->email;
    if (!request.owner->email_verified) created.email_code = "verify-code";
  }
  return created;
}
IdStatus ScriptedProvider::withdraw_sign_up(const SignUpResult&) {
  RUK_SCRIPTED_FAILURE("withdraw_sign_up");
  return {};
}
IdResult<std::string> ScriptedProvider::create_organisation(const SignUpRequest& request) {
  RUK_SCRIPTED_FAILURE("create_organisation");
  return "issuer-org-" + request.organisation_slug;
}
IdResult<std::string> ScriptedProvider::create_identity_user(const std::string&, const NewIdpUser& user) {
  RUK_SCRIPTED_FAILURE("create_identity_user");
  return "subject-" + user.email;
}
IdStatus ScriptedProvider::resend_invite(const std::string&) {
  RUK_SCRIPTED_FAILURE("resend_invite");
  return {};
}
IdStatus ScriptedProvider::delete_identity_user(const std::string&) {
  RUK_SCRIPTED_FAILURE("delete_identity_user");
  return {};
}
IdStatus ScriptedProvider::accept_invite_code(const std::string& subject, AcceptKind, const std::string& code) {
  RUK_SCRIPTED_FAILURE("accept_invite_code");
  auto it = invite_codes_.find(subject);
  if (code != "invite-code" && (it == invite_codes_.end() || it->second != code)) {
    return fail(IdentityError::of(IdentityError::Kind::kLinkInvalid));
  }
  return {};
}
IdStatus ScriptedProvider::set_user_attributes(const std::string&, const std::string&, const std::string&) {
  RUK_SCRIPTED_FAILURE("set_user_attributes");
  return {};
}
IdResult<std::string> ScriptedProvider::provision_user(const std::string&, const NewIdpUser& user) {
  RUK_SCRIPTED_FAILURE("provision_user");
  return "subject-" + user.email;
}
IdStatus ScriptedProvider::deactivate_identity_user(const std::string&, bool) {
  RUK_SCRIPTED_FAILURE("deactivate_identity_user");
  return {};
}
IdStatus ScriptedProvider::rename_user(const std::string&, const std::string&) {
  RUK_SCRIPTED_FAILURE("rename_user");
  return {};
}
IdStatus ScriptedProvider::end_identity_sessions(const std::string&) {
  RUK_SCRIPTED_FAILURE("end_identity_sessions");
  return {};
}
IdResult<std::optional<IdentityUser>> ScriptedProvider::find_identity_user(const std::string&) {
  RUK_SCRIPTED_FAILURE("find_identity_user");
  return std::optional<IdentityUser>{};
}
IdResult<std::string> ScriptedProvider::export_identity_user(const std::string&) {
  RUK_SCRIPTED_FAILURE("export_identity_user");
  return std::string("{}");
}

IdResult<LoginSession> ScriptedProvider::start_login(const std::string& subject) {
  RUK_SCRIPTED_FAILURE("start_login");
  if (!people.contains(subject)) return fail(IdentityError::of(IdentityError::Kind::kNotFound));
  const std::string id = "ls-" + std::to_string(++next_);
  sessions_[id] = SessionState{subject, {}, std::nullopt, std::nullopt, false};
  return LoginSession{id, "token-" + id, subject};
}

IdResult<FinishedLogin> ScriptedProvider::finish_login(const LoginSession& session, const ProviderCheck& check) {
  RUK_SCRIPTED_FAILURE("finish_login");
  auto it = sessions_.find(session.session_id);
  if (it == sessions_.end() || session.session_token != "token-" + session.session_id) return fail(unknown_session());
  SessionState& state = it->second;
  const ScriptedPerson& person = people.at(state.subject);
  FinishedLogin out{session, std::nullopt, std::nullopt};
  const auto invalid = IdentityError::of(IdentityError::Kind::kInvalidCredentials);
  if (const auto* pw = std::get_if<check::Password>(&check)) {
    if (!person.password || *person.password != pw->password) return fail(invalid);
    state.checks.password = true;
  } else if (std::holds_alternative<check::LinkRequest>(check)) {
    state.link_code = "link-" + std::to_string(++next_) + "+/ x";
    last_link_code_ = *state.link_code;
    out.link_code = state.link_code;
  } else if (const auto* link = std::get_if<check::LinkCode>(&check)) {
    if (!state.link_code || *state.link_code != link->code) return fail(IdentityError::of(IdentityError::Kind::kLinkInvalid));
    state.link_code.reset();
    state.checks.magic_link = true;
  } else if (const auto* totp = std::get_if<check::TotpCode>(&check)) {
    if (!person.totp_enrolled || totp->code != person.totp_code) return fail(invalid);
    state.checks.second_factor = true;
  } else if (const auto* challenge = std::get_if<check::PasskeyChallenge>(&check)) {
    if (person.passkeys.empty()) return fail(IdentityError::of(IdentityError::Kind::kNoPasskey));
    state.challenge = "challenge-" + std::to_string(++next_);
    state.challenge_uv = challenge->require_user_verification;
    out.request_options_json = json::write(boost::json::object{
        {"challenge", *state.challenge}, {"rpId", challenge->rp_id}, {"userVerification", "required"}});
  } else if (const auto* answer = std::get_if<check::PasskeyAnswer>(&check)) {
    auto parsed = json::parse(answer->credential_json);
    const bool answers_challenge = parsed && parsed->is_object() && state.challenge &&
                                   parsed->get_object().contains("challenge") &&
                                   parsed->get_object().at("challenge") == boost::json::value(*state.challenge);
    if (!answers_challenge) return fail(invalid);
    state.challenge.reset();
    state.checks.passkey = person.passkey_user_verified;
  }
  return out;
}

IdResult<LoginSessionChecks> ScriptedProvider::login_session_checks(const LoginSession& session) {
  RUK_SCRIPTED_FAILURE("login_session_checks");
  auto it = sessions_.find(session.session_id);
  if (it == sessions_.end()) return fail(unknown_session());
  LoginSessionChecks checks = it->second.checks;
  if (checks_idp) checks.idp = checks_idp;
  return checks;
}

IdResult<std::string> ScriptedProvider::finish_auth_request(const LoginSession& session,
                                                            const std::string& auth_request_id) {
  RUK_SCRIPTED_FAILURE("finish_auth_request");
  if (issuer == nullptr) return fail(IdentityError::unavailable("no issuer scripted"));
  auto state = sessions_.find(session.session_id);
  if (state == sessions_.end()) return fail(unknown_session());
  auto callback = issuer->complete_authorization(auth_request_id, state->second.subject);
  if (!callback) return fail(IdentityError::of(IdentityError::Kind::kNotFound));
  return *callback;
}

std::optional<std::string> ScriptedProvider::auth_request_id(std::string_view location) const {
  auto q = location.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  for (auto& [k, v] : parse_form_urlencoded(location.substr(q + 1))) {
    if (k == "authRequest") return v;
  }
  return std::nullopt;
}

IdResult<std::string> ScriptedProvider::start_idp_intent(const std::string& idp, const std::string& success,
                                                         const std::string&) {
  RUK_SCRIPTED_FAILURE("start_idp_intent");
  return "https://idp.example/start?idp=" + idp + "&success=" + form_urlencode(success);
}
IdResult<IdpIntent> ScriptedProvider::retrieve_idp_intent(const std::string& id, const std::string& token) {
  RUK_SCRIPTED_FAILURE("retrieve_idp_intent");
  auto it = intents.find(id);
  if (it == intents.end() || it->second.intent_token != token) return fail(IdentityError::of(IdentityError::Kind::kNotFound));
  return it->second;
}
IdResult<std::string> ScriptedProvider::create_idp_user(const std::string&, const IdpIntent&, const NewIdpUser& user) {
  RUK_SCRIPTED_FAILURE("create_idp_user");
  people["subject-" + user.email] = ScriptedPerson{};
  return "subject-" + user.email;
}
IdResult<LoginSession> ScriptedProvider::create_intent_session(const std::string& subject, const std::string&,
                                                               const std::string&) {
  RUK_SCRIPTED_FAILURE("create_intent_session");
  const std::string id = "ls-" + std::to_string(++next_);
  sessions_[id] = SessionState{subject, {}, std::nullopt, std::nullopt, false};
  return LoginSession{id, "token-" + id, subject};
}
IdResult<std::string> ScriptedProvider::create_idp(const std::string&, const std::string&) {
  RUK_SCRIPTED_FAILURE("create_idp");
  return std::string("idp");
}
IdStatus ScriptedProvider::delete_idp(const std::string&, const std::string&) {
  RUK_SCRIPTED_FAILURE("delete_idp");
  return {};
}
IdResult<std::string> ScriptedProvider::saml_metadata(const std::string&) {
  RUK_SCRIPTED_FAILURE("saml_metadata");
  return std::string("<xml/>");
}
std::optional<std::string> ScriptedProvider::login_policy_hint(const std::optional<std::string>&) const {
  return std::nullopt;
}
IdStatus ScriptedProvider::set_login_policy(const std::string&, const std::string&) {
  RUK_SCRIPTED_FAILURE("set_login_policy");
  return {};
}
IdResult<std::string> ScriptedProvider::request_password_reset(const std::string& subject) {
  RUK_SCRIPTED_FAILURE("request_password_reset");
  last_reset_code_ = "reset/" + std::to_string(++next_) + "+ x";
  reset_codes_[subject] = last_reset_code_;
  return last_reset_code_;
}
IdStatus ScriptedProvider::complete_password_reset(const std::string& subject, const std::string& code,
                                                   const std::string& new_password) {
  RUK_SCRIPTED_FAILURE("complete_password_reset");
  auto it = reset_codes_.find(subject);
  if (it == reset_codes_.end() || it->second != code) return fail(IdentityError::of(IdentityError::Kind::kLinkInvalid));
  reset_codes_.erase(it);
  people[subject].password = new_password;
  return {};
}
IdStatus ScriptedProvider::set_password(const std::string& subject, const std::string& password) {
  RUK_SCRIPTED_FAILURE("set_password");
  people[subject].password = password;
  return {};
}
IdResult<MfaStatus> ScriptedProvider::mfa_status(const std::string& subject) {
  RUK_SCRIPTED_FAILURE("mfa_status");
  auto it = people.find(subject);
  if (it == people.end()) return fail(IdentityError::of(IdentityError::Kind::kNotFound));
  // A scripted passkey's name is its id too.
  std::vector<RegisteredPasskey> passkeys;
  for (const auto& name : it->second.passkeys) passkeys.push_back({name, name});
  return MfaStatus{std::move(passkeys), it->second.password.has_value(), it->second.totp_enrolled};
}
IdResult<TotpRegistration> ScriptedProvider::start_totp_registration(const std::string& subject) {
  RUK_SCRIPTED_FAILURE("start_totp_registration");
  pending_totp_[subject] = "SECRET" + std::to_string(++next_);
  return TotpRegistration{"otpauth://totp/Provider:" + subject + "?secret=" + pending_totp_[subject] +
                              "&issuer=Provider&digits=6",
                          pending_totp_[subject]};
}
IdStatus ScriptedProvider::verify_totp_registration(const std::string& subject, const std::string& code) {
  RUK_SCRIPTED_FAILURE("verify_totp_registration");
  if (!pending_totp_.contains(subject) || code != people[subject].totp_code) {
    return fail(IdentityError::of(IdentityError::Kind::kInvalidCredentials));
  }
  pending_totp_.erase(subject);
  people[subject].totp_enrolled = true;
  return {};
}
IdStatus ScriptedProvider::remove_totp(const std::string& subject) {
  RUK_SCRIPTED_FAILURE("remove_totp");
  if (!people[subject].totp_enrolled) return fail(IdentityError::of(IdentityError::Kind::kNotFound));
  people[subject].totp_enrolled = false;
  return {};
}
IdResult<PasskeyRegistrationStart> ScriptedProvider::start_passkey_registration(const std::string&,
                                                                                const std::string& rp_id) {
  RUK_SCRIPTED_FAILURE("start_passkey_registration");
  return PasskeyRegistrationStart{"pk-" + std::to_string(++next_),
                                  json::write(boost::json::object{{"rp", {{"id", rp_id}}}})};
}
IdStatus ScriptedProvider::finish_passkey_registration(const std::string& subject, const std::string&,
                                                       const std::string&, const std::string& name) {
  RUK_SCRIPTED_FAILURE("finish_passkey_registration");
  people[subject].passkeys.push_back(name);
  return {};
}
IdStatus ScriptedProvider::remove_passkey(const std::string& subject, const std::string& passkey_id) {
  RUK_SCRIPTED_FAILURE("remove_passkey");
  auto& passkeys = people[subject].passkeys;
  auto it = std::find(passkeys.begin(), passkeys.end(), passkey_id);
  if (it == passkeys.end()) return fail(IdentityError::of(IdentityError::Kind::kNotFound));
  passkeys.erase(it);
  return {};
}
IdResult<std::string> ScriptedProvider::sync_events(const std::string&) {
  RUK_SCRIPTED_FAILURE("sync_events");
  return std::string();
}

std::string ScriptedProvider::last_link_code() const {
  std::lock_guard lock(mutex_);
  return last_link_code_;
}
std::string ScriptedProvider::last_reset_code() const {
  std::lock_guard lock(mutex_);
  return last_reset_code_;
}

}  // namespace ruk::identity::testing
