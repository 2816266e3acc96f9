#include "ruk/core/identity/sign_in_errors.hpp"

#include <boost/json.hpp>
#include <spdlog/spdlog.h>

#include "ruk/base/unicode_text.hpp"
#include "ruk/api/http/store_errors.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::identity {

using api::ApiError;
using api::new_api_error;

ApiError identity_error_to_api_error(const IdentityError& error) {
  using K = IdentityError::Kind;
  switch (error.kind) {
    case K::kInvalidCredentials:
    case K::kCredentialsRejected:
      return invalid_credentials_error();
    case K::kLinkInvalid:
      return link_invalid_error();
    case K::kUserDeactivated:
      return new_api_error(403, "user_deactivated", "this user is deactivated");
    case K::kPolicyDenied:
      return new_api_error(403, std::string(policy_reason_text(error.reason)),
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
  return api::internal_error();
}

ApiError api_error_from_store_error(const store::StoreError& error) { return api::api_error_from_store_error(error); }

ApiError user_change_store_error(const store::StoreError& error) {
  if (error.is_conflict(store::StoreConflict::kLastOwner)) {
    return new_api_error(409, "last_owner", "the organisation needs at least one active owner");
  }
  if (error.is_conflict(store::StoreConflict::kUserChanged)) return user_changed_error();
  return api_error_from_store_error(error);
}

ApiError slug_error_to_api_error(SlugProblem problem) {
  switch (problem) {
    case SlugProblem::kTaken:
      return new_api_error(409, "slug_taken", "an organisation with this slug already exists");
    case SlugProblem::kReserved:
      return new_api_error(422, "slug_reserved", "this slug is reserved");
    case SlugProblem::kInvalid:
      break;
  }
  return new_api_error(422, "invalid_slug",
                       "slug must be 3-40 lowercase letters, digits or '-', not starting or ending with '-'");
}

ApiError credential_check_error(const IdentityError& error) {
  if (error.kind == IdentityError::Kind::kPolicyDenied || error.kind == IdentityError::Kind::kUnavailable) {
    return identity_error_to_api_error(error);
  }
  return invalid_credentials_error();
}

ApiError totp_code_error(const IdentityError& error) {
  if (error.kind == IdentityError::Kind::kUnavailable) return identity_error_to_api_error(error);
  return new_api_error(401, "invalid_code", "the code is not valid");
}

ApiError password_error_to_api_error(std::string_view field, const IdentityError& error) {
  if (error.kind == IdentityError::Kind::kLinkInvalid) return link_invalid_error();
  if (error.kind == IdentityError::Kind::kRejected) {
    const std::string lower = unicode_lower(error.message);
    for (std::string_view marker : {"password must contain", "password is too", "passwordcomplexity"}) {
      if (lower.find(marker) != std::string::npos) {
        return api::validation_error(std::string(field), "password_policy", error.message);
      }
    }
  }
  return identity_error_to_api_error(error);
}

std::optional<ApiError> check_password_length(std::string_view field, std::string_view password) {
  auto problem = password_length_problem(password);
  if (!problem) return std::nullopt;
  if (*problem == PasswordLengthProblem::kTooShort) {
    ApiError e = api::validation_error(std::string(field), "password_too_short",
                                       std::string(field) + " must be at least 8 characters");
    e.details = boost::json::object{{"min", 8}};
    return e;
  }
  ApiError e = api::validation_error(std::string(field), "password_too_long",
                                     std::string(field) + " must be at most 128 characters");
  e.details = boost::json::object{{"max", 128}};
  return e;
}

ApiError unauthenticated_error() { return new_api_error(401, "unauthenticated", "a valid session is required"); }
ApiError invalid_credentials_error() {
  return new_api_error(401, "invalid_credentials", "the email or password is incorrect");
}
ApiError method_disabled_error() {
  return new_api_error(403, "method_disabled", "this sign-in method is not enabled for the organisation");
}
ApiError login_expired_error() { return new_api_error(409, "login_expired", "this sign-in has expired, start again"); }
ApiError link_invalid_error() {
  return new_api_error(401, "link_invalid", "this link or code has expired or was already used");
}
ApiError rate_limited_error() { return new_api_error(429, "rate_limited", "too many attempts, try again later"); }
ApiError user_changed_error() {
  return new_api_error(409, "user_changed", "the user was changed at the same time; reload and try again");
}
ApiError code_challenge_error() {
  return new_api_error(422, "validation_failed", "code_challenge must be an S256 challenge (43 base64url characters)");
}
ApiError session_required_error() {
  return new_api_error(403, "session_required", "only a signed-in session can confirm it's you");
}

}  // namespace ruk::identity
