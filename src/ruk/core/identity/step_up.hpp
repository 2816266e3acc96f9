// Step-up: a person must have confirmed who they are within the last 600 seconds before a
// sensitive operation goes ahead. The checks that guard those operations, the ways a person can
// confirm, and recording a confirmation on the session. Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/principal.hpp"
#include "ruk/base/result.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/session_record.hpp"
#include "ruk/core/store/records/user_record.hpp"

namespace ruk::identity {

inline constexpr std::chrono::seconds kStepUpWindow{600};

enum class StepUpMethod { kPassword, kPasskey, kTotp, kIssuer };

[[nodiscard]] std::string_view step_up_method_text(StepUpMethod method);

// The caller as the step-up checks see it; `session` is null for API keys and app tokens.
struct StepUpCaller {
  const store::SessionRecord* session = nullptr;
  const store::UserRecord& user;
  const store::OrganisationRecord& organisation;
};

// The caller of a request as the step-up checks see it.
[[nodiscard]] StepUpCaller step_up_caller(const api::Principal& principal);

// Nothing when the operation may go ahead; else 403 "step_up_required" (details.methods) or
// 403 "no_step_up_method" (details.setup).
[[nodiscard]] Result<void, api::ApiError> require_step_up(const IdentityContext& ctx, const StepUpCaller& caller);

[[nodiscard]] Result<void, api::ApiError> require_step_up(const IdentityContext& ctx, const api::Principal& principal);

// As require_step_up, but a person with no way to confirm yet may enrol a first factor.
[[nodiscard]] Result<void, api::ApiError> require_step_up_for_enrolment(const IdentityContext& ctx,
                                                                        const StepUpCaller& caller);

[[nodiscard]] Result<void, api::ApiError> require_step_up_for_enrolment(const IdentityContext& ctx,
                                                                        const api::Principal& principal);

// The person's ways to confirm, in the order password, passkey, totp (or issuer alone).
[[nodiscard]] std::vector<StepUpMethod> step_up_methods(const IdentityContext& ctx, const StepUpCaller& caller);

[[nodiscard]] api::ApiError step_up_required_error(const std::vector<StepUpMethod>& methods);

// The token hash of the caller's session, or 403 "session_required".
[[nodiscard]] Result<std::string, api::ApiError> require_step_up_session(const StepUpCaller& caller);

// The person's subject at the provider when they can confirm with the method.
[[nodiscard]] Result<std::string, api::ApiError> check_step_up_method(const IdentityContext& ctx,
                                                                      const StepUpCaller& caller, StepUpMethod method);

// Marks the session confirmed now; 401 "unauthenticated" when it is gone.
[[nodiscard]] Result<void, api::ApiError> record_step_up(const IdentityContext& ctx, std::string_view token_hash);

// The key of a session's pending passkey challenge in the login-flow store.
[[nodiscard]] std::string passkey_step_up_key(std::string_view token_hash);

}  // namespace ruk::identity
