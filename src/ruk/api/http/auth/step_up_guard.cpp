#include "ruk/api/http/auth/step_up_guard.hpp"

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/auth/auth_errors.hpp"
#include "ruk/api/http/auth/identity_services.hpp"

namespace ruk::api::auth {

const identity::IdentityContext* identity_context(const AppState& state) {
  const auto* resolver = dynamic_cast<const IdentitySessionResolver*>(state.core.sessions.get());
  return resolver == nullptr ? nullptr : &resolver->context();
}

identity::StepUpCaller step_up_caller(const Principal& principal) {
  return identity::StepUpCaller{principal.session ? &*principal.session : nullptr, principal.user,
                                principal.organisation};
}

Result<void, ApiError> require_step_up(const AppState& state, const Principal& principal) {
  const auto* ctx = identity_context(state);
  if (ctx == nullptr) return fail(internal_error("the server was assembled without the identity area"));
  return api_result(identity::require_step_up(*ctx, step_up_caller(principal)));
}

Result<void, ApiError> require_step_up_for_enrolment(const AppState& state, const Principal& principal) {
  const auto* ctx = identity_context(state);
  if (ctx == nullptr) return fail(internal_error("the server was assembled without the identity area"));
  return api_result(identity::require_step_up_for_enrolment(*ctx, step_up_caller(principal)));
}

bool principal_matches_email(const Principal& principal, std::string_view email_lower) {
  return principal.session.has_value() && principal.user.status == store::UserStatus::kActive &&
         principal.user.identity.has_value() && principal.user.email_lower == email_lower;
}

}  // namespace ruk::api::auth
