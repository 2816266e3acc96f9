#include "ruk/api/http/auth/auth_errors.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <spdlog/spdlog.h>

#include "ruk/api/http/store_errors.hpp"

namespace ruk::api::auth {
namespace {

using identity::Refusal;

ApiError refusal_error(Refusal refusal) {
  switch (refusal) {
    case Refusal::kUnauthenticated: return new_api_error(401, "unauthenticated", "a valid session is required");
    case Refusal::kInvalidCredentials:
      return new_api_error(401, "invalid_credentials", "the email or password is incorrect");
    case Refusal::kMethodDisabled:
      return new_api_error(403, "method_disabled", "this sign-in method is not enabled for the organisation");
    case Refusal::kLoginExpired: return new_api_error(409, "login_expired", "this sign-in has expired, start again");
    case Refusal::kLinkInvalid:
      return new_api_error(401, "link_invalid", "this link or code has expired or was already used");
    case Refusal::kLinkOtherBrowser:
      return new_api_error(409, "link_other_browser",
                           "open the link in the browser where you requested it, or request a new link here");
    case Refusal::kRateLimited: return new_api_error(429, "rate_limited", "too many attempts, try again later");
    case Refusal::kUserChanged:
      return new_api_error(409, "user_changed", "the user was changed at the same time; reload and try again");
    case Refusal::kLastOwner:
      return new_api_error(409, "last_owner", "the organisation needs at least one active owner");
    case Refusal::kSessionRequired:
      return new_api_error(403, "session_required", "only a signed-in session can confirm it's you");
    case Refusal::kBrowserSessionRequired:
      return new_api_error(403, "session_required", "only a browser session can be handed to the app");
    case Refusal::kInvalidGrant:
      return new_api_error(400, "invalid_grant", "the sign-in code is invalid or has expired, sign in again");
    case Refusal::kIssuerOrganisationMissing:
      return new_api_error(409, "issuer_org_missing",
                           "this organisation is not linked to an organisation at the identity provider");
    case Refusal::kEmailUnavailable:
      return new_api_error(503, "email_unavailable",
                           "email isn't set up for this installation: an administrator has to configure SMTP "
                           "(SMTP_HOST, EMAIL_FROM, \xe2\x80\xa6) or EMAIL_TRANSPORT for ruk-jobs");
    case Refusal::kNoPasskeySetUp:
      return new_api_error(409, "no_passkey", "no passkey is set up for this account; add one under account security");
    case Refusal::kInvalidCode: return new_api_error(401, "invalid_code", "the code is not valid");
    case Refusal::kStepUpFailed: return new_api_error(401, "step_up_failed", "that didn't confirm it's you, try again");
    case Refusal::kOrganisationNotFound: return not_found_error("organisation");
    case Refusal::kUserNotFound: return not_found_error("user");
    case Refusal::kSessionNotFound: return not_found_error("session");
  }
  return internal_error("an identity refusal without an answer");
}

boost::json::array method_names(const std::vector<identity::StepUpMethod>& methods) {
  boost::json::array names;
  for (auto m : methods) names.emplace_back(identity::step_up_method_text(m));
  return names;
}

ApiError step_up_error(const identity::StepUpNeeded& needed) {
  if (needed.kind == identity::StepUpNeeded::Kind::kNoMethod) {
    ApiError e = new_api_error(403, "no_step_up_method",
                               "there is no way to confirm it's you yet; add a passkey or an authenticator app");
    e.details = boost::json::object{{"setup", method_names(needed.methods)}};
    return e;
  }
  ApiError e = new_api_error(403, "step_up_required", "confirm it's you to continue");
  e.details = boost::json::object{{"methods", method_names(needed.methods)}};
  return e;
}

ApiError input_error(const identity::InvalidInput& input) {
  ApiError e = validation_error(input.field, input.reason, input.message);
  if (input.field.empty()) e.field.reset();
  if (input.reason.empty()) e.reason.reset();
  if (input.min || input.max) {
    boost::json::object details;
    if (input.max) details["max"] = *input.max;
    if (input.min) details["min"] = *input.min;
    e.details = std::move(details);
  }
  return e;
}

}  // namespace

ApiError identity_error_to_api_error(const identity::IdentityError& error) {
  using K = identity::IdentityError::Kind;
  switch (error.kind) {
    case K::kInvalidCredentials:
    case K::kCredentialsRejected:
      return refusal_error(Refusal::kInvalidCredentials);
    case K::kLinkInvalid:
      return refusal_error(Refusal::kLinkInvalid);
    case K::kUserDeactivated:
      return new_api_error(403, "user_deactivated", "this user is deactivated");
    case K::kPolicyDenied:
      return new_api_error(403, std::string(identity::policy_reason_text(error.reason)),
                           "the organisation's sign-in policy doesn't allow this");
    case K::kNoPasskey:
      return new_api_error(409, "no_passkey", "this account has no passkey registered");
    case K::kEmailTaken:
      return new_api_error(409, "email_taken", "a user with this email already exists");
    case K::kNotFound:
      return new_api_error(404, "not_found", "identity not found");
    case K::kRejected: {
      ApiError e = new_api_error(422, "validation_failed", error.message);
      e.reason = "identity_rejected";
      return e;
    }
    case K::kUnsupported:
      return new_api_error(422, "unsupported",
                           std::string(error.feature) + " is not supported by this installation's identity provider");
    case K::kUnavailable:
      // The cause may name the provider's internals; it goes to the log, never to the client.
      if (!error.message.empty()) spdlog::warn("identity provider unavailable: {}", error.message);
      return new_api_error(503, "identity_unavailable", "sign-in is temporarily unavailable, try again shortly");
  }
  return internal_error();
}

ApiError api_error_of(const identity::AuthError& error) {
  struct Answer {
    ApiError operator()(Refusal r) const { return refusal_error(r); }
    ApiError operator()(const identity::StepUpNeeded& s) const { return step_up_error(s); }
    ApiError operator()(const identity::InvalidInput& i) const { return input_error(i); }
    ApiError operator()(const identity::IdentityError& e) const { return identity_error_to_api_error(e); }
    ApiError operator()(const store::StoreError& e) const { return api_error_from_store_error(e); }
    ApiError operator()(const identity::InternalFault& f) const { return internal_error(f.cause); }
  };
  return std::visit(Answer{}, error);
}

ApiError slug_error_to_api_error(identity::SlugProblem problem) {
  switch (problem) {
    case identity::SlugProblem::kTaken:
      return new_api_error(409, "slug_taken", "an organisation with this slug already exists");
    case identity::SlugProblem::kReserved:
      return new_api_error(422, "slug_reserved", "this slug is reserved");
    case identity::SlugProblem::kInvalid:
      break;
  }
  return new_api_error(422, "invalid_slug",
                       "slug must be 3-40 lowercase letters, digits or '-', not starting or ending with '-'");
}

}  // namespace ruk::api::auth
