// Signing in with an address and a password on the organisation's sign-in page: the attempt
// limits, the organisation's and person's checks (an unknown organisation, an unknown person and a
// wrong password are one refusal), the password check at the provider, then login completion.
// Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/core/identity/auth_error.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/identity/login_completion.hpp"
#include "ruk/core/identity/sign_in_attempt.hpp"

namespace ruk::identity {

// `client`: the client's address, for the attempt limits. A refused credential
// (is_refused_credential) must not be answered before the minimum refusal time.
[[nodiscard]] Result<LoginOutcome, AuthError> password_sign_in(const IdentityContext& ctx, std::string_view client,
                                                               const SignInAttempt& attempt,
                                                               const std::string& password);

}  // namespace ruk::identity
