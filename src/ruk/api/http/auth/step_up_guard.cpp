#include "ruk/api/http/auth/step_up_guard.hpp"

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/auth/identity_services.hpp"
#include "ruk/core/identity/step_up.hpp"

namespace ruk::api::auth {

const identity::IdentityContext* identity_context(const AppState& state) {
  const auto* resolver = dynamic_cast<const IdentitySessionResolver*>(state.core.sessions.get());
  return resolver == nullptr ? nullptr : &resolver->context();
}

Result<void, ApiError> require_step_up(const AppState& state, const Principal& principal) {
  const auto* ctx = identity_context(state);
  if (ctx == nullptr) return fail(internal_error("the server was assembled without the identity area"));
  return identity::require_step_up(*ctx, principal);
}

Result<void, ApiError> require_step_up_for_enrolment(const AppState& state, const Principal& principal) {
  const auto* ctx = identity_context(state);
  if (ctx == nullptr) return fail(internal_error("the server was assembled without the identity area"));
  return identity::require_step_up_for_enrolment(*ctx, principal);
}

}  // namespace ruk::api::auth
