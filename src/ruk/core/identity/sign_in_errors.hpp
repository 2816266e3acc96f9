// The one place where failures of sign-in work become API errors: identity provider errors,
// store errors, slug problems and the refusal readings that several endpoints share.
// Pure functions; safe from any thread.
#pragma once

#include <string_view>

#include "ruk/api/http/api_error.hpp"
#include "ruk/core/identity/identity_error.hpp"
#include "ruk/core/identity/sign_in_text.hpp"

namespace ruk::store {
class StoreError;
}

namespace ruk::identity {

// The eleven identity error kinds as their API answers.
[[nodiscard]] api::ApiError identity_error_to_api_error(const IdentityError& error);

// The API's one store-error mapping: conflicts 409 "conflict", transient failures 503
// "unavailable", the rest 500 "internal".
[[nodiscard]] api::ApiError api_error_from_store_error(const store::StoreError& error);

// "last owner" and "user changed" conflicts of a change to a person get their own answers.
[[nodiscard]] api::ApiError user_change_store_error(const store::StoreError& error);

[[nodiscard]] api::ApiError slug_error_to_api_error(SlugProblem problem);

// A refused credential: policy refusals and an unavailable provider keep their answers, every
// other kind is 401 "invalid_credentials".
[[nodiscard]] api::ApiError credential_check_error(const IdentityError& error);

// A refused authenticator code: an unavailable provider keeps its answer, every other kind is
// 401 "invalid_code".
[[nodiscard]] api::ApiError totp_code_error(const IdentityError& error);

// The provider's refusal of a new password: link errors, policy messages, the rest mapped.
[[nodiscard]] api::ApiError password_error_to_api_error(std::string_view field, const IdentityError& error);

// 422 "validation_failed" with reason password_too_short / password_too_long, or nothing.
[[nodiscard]] std::optional<api::ApiError> check_password_length(std::string_view field, std::string_view password);

// Fixed answers shared across the sign-in steps.
[[nodiscard]] api::ApiError unauthenticated_error();        // 401 "a valid session is required"
[[nodiscard]] api::ApiError invalid_credentials_error();    // 401 "the email or password is incorrect"
[[nodiscard]] api::ApiError method_disabled_error();        // 403 "this sign-in method is not enabled..."
[[nodiscard]] api::ApiError login_expired_error();          // 409 "this sign-in has expired, start again"
[[nodiscard]] api::ApiError link_invalid_error();           // 401 "this link or code has expired..."
[[nodiscard]] api::ApiError rate_limited_error();           // 429 "too many attempts, try again later"
[[nodiscard]] api::ApiError user_changed_error();           // 409 "the user was changed at the same time..."
[[nodiscard]] api::ApiError code_challenge_error();         // 422 "code_challenge must be an S256 challenge..."
[[nodiscard]] api::ApiError session_required_error();       // 403 "only a signed-in session can confirm it's you"

}  // namespace ruk::identity
