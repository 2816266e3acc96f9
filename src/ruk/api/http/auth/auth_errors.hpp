// The one place where the identity area's failures become API errors: its refusals, the step-ups
// it asks for, refused inputs, the identity provider's eleven error kinds, store errors and
// internal faults. Pure functions; safe from any thread.
#pragma once

#include "ruk/api/http/api_error.hpp"
#include "ruk/core/identity/auth_error.hpp"
#include "ruk/core/identity/sign_in_text.hpp"

namespace ruk::api::auth {

[[nodiscard]] ApiError api_error_of(const identity::AuthError& error);

// The provider's error kinds as their API answers (an unavailable provider's cause is logged).
[[nodiscard]] ApiError identity_error_to_api_error(const identity::IdentityError& error);

[[nodiscard]] ApiError slug_error_to_api_error(identity::SlugProblem problem);

// A domain result with its error mapped (api_error_of).
template <class T>
[[nodiscard]] Result<T, ApiError> api_result(Result<T, identity::AuthError> result) {
  if (!result) return fail(api_error_of(result.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

}  // namespace ruk::api::auth
