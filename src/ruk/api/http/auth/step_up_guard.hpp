// The step-up checks as handlers of every area call them: with the application state and the
// request's principal. Stateless; safe from any thread.
#pragma once

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/principal.hpp"
#include "ruk/base/result.hpp"
#include "ruk/core/identity/identity_context.hpp"

namespace ruk::api {
class AppState;
}

namespace ruk::api::auth {

// The identity context the server was assembled with (install_identity), or null before that.
[[nodiscard]] const identity::IdentityContext* identity_context(const AppState& state);

// Nothing when the sensitive operation may go ahead; else 403 "step_up_required" or
// "no_step_up_method". A server assembled without the identity area answers 500.
[[nodiscard]] Result<void, ApiError> require_step_up(const AppState& state, const Principal& principal);

// The check before adding or confirming a second factor.
[[nodiscard]] Result<void, ApiError> require_step_up_for_enrolment(const AppState& state, const Principal& principal);

}  // namespace ruk::api::auth
