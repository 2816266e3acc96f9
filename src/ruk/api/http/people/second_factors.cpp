// The caller's own second factors, kept by the identity provider: GET /v1/me/mfa, enrolling and
// removing an authenticator app, registering and removing passkeys. Nothing is stored here.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/auth/auth_bodies.hpp"
#include "ruk/api/http/auth/auth_errors.hpp"
#include "ruk/api/http/auth/step_up_guard.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/api/http/people/people_call.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/validation.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/identity/sign_in_text.hpp"

namespace ruk::api::people {

namespace {

using identity::IdentityError;

Response json_of(std::uint16_t status, const boost::json::value& value) {
  return Response::json(status, ruk::json::write(value));
}

// The caller's subject at the identity provider, when it offers a second factor and knows the caller.
Result<std::string, ApiError> mfa_identity_subject(const identity::Capabilities& caps, const Principal& principal) {
  if ((!caps.totp && !caps.passkeys) || !principal.user.identity) {
    return fail(auth::identity_error_to_api_error(IdentityError::unsupported("MFA")));
  }
  return principal.user.identity->subject;
}

// A removal of something the provider doesn't know counts as done.
Result<void, ApiError> removal_outcome(const identity::IdStatus& removed) {
  if (removed || removed.error().kind == IdentityError::Kind::kNotFound) return {};
  return fail(auth::identity_error_to_api_error(removed.error()));
}

template <class T>
Result<T, ApiError> provider_result(identity::IdResult<T> result) {
  if (!result) return fail(auth::identity_error_to_api_error(result.error()));
  return std::move(*result);
}

struct Opened {
  Principal principal;
  std::string subject;
};

Result<Opened, ApiError> open_mfa(const PeopleSettings& settings, const AppState& state, Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  std::string subject = RUK_TRY(mfa_identity_subject(settings.identity->provider->capabilities(), principal));
  return Opened{std::move(principal), std::move(subject)};
}

}  // namespace

Result<Response, ApiError> get_my_mfa(const PeopleSettings& settings, const AppState& state, Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  const identity::Capabilities caps = settings.identity->provider->capabilities();
  const std::string subject = RUK_TRY(mfa_identity_subject(caps, principal));
  const identity::MfaStatus status = RUK_TRY(provider_result(settings.identity->provider->mfa_status(subject)));
  boost::json::array passkeys;
  for (const auto& p : status.passkeys) passkeys.push_back(boost::json::object{{"id", p.id}, {"name", p.name}});
  boost::json::object answer;
  answer["totp"] = status.totp_enrolled;
  answer["passkeys"] = std::move(passkeys);
  answer["available"] = boost::json::object{{"totp", caps.totp}, {"passkeys", caps.passkeys}};
  return json_of(200, answer);
}

Result<Response, ApiError> start_totp_registration(const PeopleSettings& settings, const AppState& state,
                                                   Request& request) {
  auto opened = RUK_TRY(open_mfa(settings, state, request));
  RUK_CHECK(auth::require_step_up_for_enrolment(state, opened.principal));
  auto started = RUK_TRY(provider_result(settings.identity->provider->start_totp_registration(opened.subject)));
  const std::string uri =
      identity::rewrite_otpauth_uri(started.uri, opened.principal.organisation.name, opened.principal.user.email);
  return json_of(200, boost::json::object{{"uri", uri}, {"secret", started.secret}});
}

Result<Response, ApiError> verify_totp_registration(const PeopleSettings& settings, const AppState& state,
                                                    Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  auto body = RUK_TRY(json_or_form_body<auth::CodeInput>(request));
  const std::string subject = RUK_TRY(mfa_identity_subject(settings.identity->provider->capabilities(), principal));
  RUK_CHECK(auth::require_step_up_for_enrolment(state, principal));
  auto verified = settings.identity->provider->verify_totp_registration(subject, body.code);
  if (!verified) {
    // Only an unreachable provider is told apart; any other refusal is a code that doesn't check.
    if (verified.error().kind == IdentityError::Kind::kUnavailable) {
      return fail(auth::identity_error_to_api_error(verified.error()));
    }
    return fail(new_api_error(401, "invalid_code", "the code is not valid"));
  }
  return Response::empty(204);
}

Result<Response, ApiError> remove_totp(const PeopleSettings& settings, const AppState& state, Request& request) {
  auto opened = RUK_TRY(open_mfa(settings, state, request));
  RUK_CHECK(auth::require_step_up(state, opened.principal));
  RUK_CHECK(removal_outcome(settings.identity->provider->remove_totp(opened.subject)));
  return Response::empty(204);
}

Result<Response, ApiError> start_passkey_registration(const PeopleSettings& settings, const AppState& state,
                                                      Request& request) {
  auto opened = RUK_TRY(open_mfa(settings, state, request));
  RUK_CHECK(auth::require_step_up_for_enrolment(state, opened.principal));
  const std::string rp_id = identity::passkey_rp_id(settings.identity->settings.public_address);
  auto started = RUK_TRY(provider_result(settings.identity->provider->start_passkey_registration(opened.subject, rp_id)));
  auto options = ruk::json::parse(started.public_key_json);
  if (!options) return fail(internal_error("the provider's passkey options are not JSON: " + options.error().message));
  boost::json::object answer;
  answer["passkey_id"] = started.passkey_id;
  answer["public_key"] = std::move(*options);
  return json_of(200, answer);
}

Result<Response, ApiError> finish_passkey_registration(const PeopleSettings& settings, const AppState& state,
                                                       Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  auto body = RUK_TRY(json_or_form_body<auth::PasskeyRegistration>(request));
  const std::string name = RUK_TRY(validate_text_field("name", body.name, 60));
  const std::string subject = RUK_TRY(mfa_identity_subject(settings.identity->provider->capabilities(), principal));
  RUK_CHECK(auth::require_step_up_for_enrolment(state, principal));
  auto finished =
      settings.identity->provider->finish_passkey_registration(subject, body.passkey_id, body.credential, name);
  if (!finished) {
    if (finished.error().kind == IdentityError::Kind::kInvalidCredentials) {
      return fail(new_api_error(422, "passkey_rejected", "the passkey could not be verified"));
    }
    return fail(auth::identity_error_to_api_error(finished.error()));
  }
  return Response::empty(204);
}

Result<Response, ApiError> remove_passkey(const PeopleSettings& settings, const AppState& state, Request& request) {
  auto opened = RUK_TRY(open_mfa(settings, state, request));
  RUK_CHECK(auth::require_step_up(state, opened.principal));
  const std::string passkey_id(request.path_param("passkey_id").value_or(""));
  RUK_CHECK(removal_outcome(settings.identity->provider->remove_passkey(opened.subject, passkey_id)));
  return Response::empty(204);
}

}  // namespace ruk::api::people
