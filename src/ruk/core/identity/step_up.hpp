// Step-up: a person must have confirmed who they are within the last 600 seconds before a
// sensitive operation goes ahead. The checks that guard those operations, the ways a person can
// confirm, and recording a confirmation on the session. Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/result.hpp"
#include "ruk/core/identity/auth_error.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/identity/step_up_method.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/session_record.hpp"
#include "ruk/core/store/records/user_record.hpp"

namespace ruk::identity {

inline constexpr std::chrono::seconds kStepUpWindow{600};

// The caller as the step-up checks see it; `session` is null for API keys and app tokens.
struct StepUpCaller {
  const store::SessionRecord* session = nullptr;
  const store::UserRecord& user;
  const store::OrganisationRecord& organisation;
};

// Nothing when the operation may go ahead; else StepUpNeeded: kRequired with the ways to confirm,
// or kNoMethod with the ways to set one up.
[[nodiscard]] Result<void, AuthError> require_step_up(const IdentityContext& ctx, const StepUpCaller& caller);

// As require_step_up, but a person with no way to confirm yet may enrol a first factor.
[[nodiscard]] Result<void, AuthError> require_step_up_for_enrolment(const IdentityContext& ctx,
                                                                    const StepUpCaller& caller);

// The person's ways to confirm, in the order password, passkey, totp (or issuer alone).
[[nodiscard]] std::vector<StepUpMethod> step_up_methods(const IdentityContext& ctx, const StepUpCaller& caller);

// The token hash of the caller's session, or Refusal::kSessionRequired.
[[nodiscard]] Result<std::string, AuthError> require_step_up_session(const StepUpCaller& caller);

// The person's subject at the provider when they can confirm with the method.
[[nodiscard]] Result<std::string, AuthError> check_step_up_method(const IdentityContext& ctx,
                                                                  const StepUpCaller& caller, StepUpMethod method);

// Marks the session confirmed now; Refusal::kUnauthenticated when it is gone.
[[nodiscard]] Result<void, AuthError> record_step_up(const IdentityContext& ctx, std::string_view token_hash);

// The key of a session's pending passkey challenge in the login-flow store.
[[nodiscard]] std::string passkey_step_up_key(std::string_view token_hash);

}  // namespace ruk::identity
