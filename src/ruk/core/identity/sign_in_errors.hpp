// How the sign-in steps read the failures they meet: a provider error of a credential or code
// check, a refused new password, a store conflict of a change to a person, a password of the
// wrong length. Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string_view>

#include "ruk/core/identity/auth_error.hpp"
#include "ruk/core/identity/sign_in_text.hpp"

namespace ruk::identity {

// A refused credential: policy refusals and an unavailable provider keep their error, every other
// kind is Refusal::kInvalidCredentials.
[[nodiscard]] AuthError credential_check_failure(const IdentityError& error);

// A refused authenticator code: an unavailable provider keeps its error, every other kind is
// Refusal::kInvalidCode.
[[nodiscard]] AuthError totp_code_failure(const IdentityError& error);

// The provider's refusal of a new password: a dead link is Refusal::kLinkInvalid, a refusal whose
// words speak of the password policy is the field's "password_policy" input refusal, the rest
// keeps the provider's error.
[[nodiscard]] AuthError password_failure(std::string_view field, const IdentityError& error);

// "last owner" and "user changed" conflicts of a change to a person become their refusals.
[[nodiscard]] AuthError user_change_failure(const store::StoreError& error);

// The field's "password_too_short" (min 8) or "password_too_long" (max 128) refusal, or nothing.
[[nodiscard]] std::optional<InvalidInput> check_password_length(std::string_view field, std::string_view password);

// 422 "validation_failed" without a field: the message of a code_challenge that is not S256.
[[nodiscard]] InvalidInput code_challenge_refusal();

// The provider is unreachable or answered nonsense; the cause is for the log.
[[nodiscard]] inline AuthError provider_unavailable(std::string cause) {
  return IdentityError::unavailable(std::move(cause));
}

}  // namespace ruk::identity
