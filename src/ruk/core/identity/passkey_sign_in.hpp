// Signing in with a passkey, identifier first: the start asks the provider for a challenge for a
// known person (anyone else gets one nothing can answer, so the answer does not tell who exists),
// and the finish checks the browser's answer and completes the login.
// Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/core/identity/auth_error.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/identity/login_completion.hpp"
#include "ruk/core/identity/sign_in_attempt.hpp"

namespace ruk::identity {

struct PasskeyLoginStart {
  std::string flow_token;
  std::string options_json;  // {"public_key": the WebAuthn request options}
};

// Every answer, success or refusal, must take at least the minimum answer time.
[[nodiscard]] Result<PasskeyLoginStart, AuthError> start_passkey_login(const IdentityContext& ctx,
                                                                       std::string_view client,
                                                                       const SignInAttempt& attempt);

[[nodiscard]] Result<LoginOutcome, AuthError> finish_passkey_login(const IdentityContext& ctx,
                                                                   const std::optional<std::string>& flow_token,
                                                                   const std::string& credential_json);

}  // namespace ruk::identity
