// The step-up checks as handlers of every area call them: with the application state and the
// request's principal; and the principal as the identity area's checks see it.
// Stateless; safe from any thread.
#pragma once

#include <string_view>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/principal.hpp"
#include "ruk/base/result.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/identity/step_up.hpp"

namespace ruk::api {
class AppState;
}

namespace ruk::api::auth {

// The identity context the server was assembled with (install_identity), or null before that.
[[nodiscard]] const identity::IdentityContext* identity_context(const AppState& state);

// The caller of a request as the step-up checks see it (no session for API keys and app tokens).
[[nodiscard]] identity::StepUpCaller step_up_caller(const Principal& principal);

// Nothing when the sensitive operation may go ahead; else 403 "step_up_required" or
// "no_step_up_method". A server assembled without the identity area answers 500.
[[nodiscard]] Result<void, ApiError> require_step_up(const AppState& state, const Principal& principal);

// The check before adding or confirming a second factor.
[[nodiscard]] Result<void, ApiError> require_step_up_for_enrolment(const AppState& state, const Principal& principal);

// A signed-in, active person with a linked identity whose lower-case address is `email_lower`.
[[nodiscard]] bool principal_matches_email(const Principal& principal, std::string_view email_lower);

}  // namespace ruk::api::auth
