// Confirming it's the person again, as the step-up endpoints do it: with a password or an
// authenticator code, with a passkey (challenge, then answer), or by signing in again at the
// external issuer. Each success marks the session confirmed now. Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"
#include "ruk/core/identity/auth_error.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/identity/step_up.hpp"

namespace ruk::identity {

// `method` is kPassword or kTotp with the matching check.
[[nodiscard]] Result<void, AuthError> confirm_with_secret(const IdentityContext& ctx, const StepUpCaller& caller,
                                                          std::string_view client, StepUpMethod method,
                                                          const ProviderCheck& check);

// The provider's WebAuthn request options; the challenge waits 300 seconds for its answer.
[[nodiscard]] Result<boost::json::value, AuthError> start_passkey_step_up(const IdentityContext& ctx,
                                                                          const StepUpCaller& caller);

// Refusal::kStepUpFailed when no challenge of this session waits or it does not open.
[[nodiscard]] Result<void, AuthError> finish_passkey_step_up(const IdentityContext& ctx, const StepUpCaller& caller,
                                                             const std::string& credential_json);

struct IssuerStepUp {
  std::string authorize_url;
  std::string flow_token;
};

// After check_step_up_method(kIssuer) passed: the issuer's authorisation address, asking for a
// fresh sign-in, and the flow that its callback finishes. `return_to` must be a same-origin path.
[[nodiscard]] Result<IssuerStepUp, AuthError> start_issuer_step_up(const IdentityContext& ctx,
                                                                   const StepUpCaller& caller,
                                                                   const std::optional<std::string>& return_to);

}  // namespace ruk::identity
