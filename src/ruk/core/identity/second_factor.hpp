// The second factor of a sign-in whose organisation requires one: an authenticator code (with its
// enrolment when the person has none yet) or a passkey. Each step continues the flow that the
// first factor left waiting. Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"
#include "ruk/core/identity/auth_error.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/identity/login_completion.hpp"

namespace ruk::identity {

// The authenticator code; during enrolment it also confirms the new authenticator.
[[nodiscard]] Result<LoginOutcome, AuthError> verify_login_totp(const IdentityContext& ctx, std::string_view client,
                                                                const std::optional<std::string>& flow_token,
                                                                const std::string& code);

struct TotpEnrolment {
  std::string uri;  // the otpauth:// address, relabelled for this system
  std::string secret;
};

[[nodiscard]] Result<TotpEnrolment, AuthError> start_login_totp_setup(const IdentityContext& ctx,
                                                                      const std::optional<std::string>& flow_token);

// The provider's WebAuthn request options for the second-factor passkey.
[[nodiscard]] Result<boost::json::value, AuthError> start_login_mfa_passkey(
    const IdentityContext& ctx, const std::optional<std::string>& flow_token);

[[nodiscard]] Result<LoginOutcome, AuthError> finish_login_mfa_passkey(const IdentityContext& ctx,
                                                                       const std::optional<std::string>& flow_token,
                                                                       const std::string& credential_json);

}  // namespace ruk::identity
