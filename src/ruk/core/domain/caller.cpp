#include "ruk/core/domain/caller.hpp"

namespace ruk::domain {

Result<void, SpaceError> require_path_organisation(const Caller& caller, std::string_view organisation_id) {
  if (caller.platform_admin() || caller.organisation_id() == organisation_id) return {};
  return fail(SpaceError::not_found("organisation"));
}

Result<void, SpaceError> require_organisation_admin(const Caller& caller, std::string_view organisation_id) {
  RUK_CHECK(require_path_organisation(caller, organisation_id));
  if (caller.service_identity) {
    return fail(SpaceError::refused(403, "forbidden", "service identities can't manage the organisation"));
  }
  if (!caller.user.platform_admin && caller.user.role == store::Role::kMember) {
    return fail(SpaceError::refused(403, "forbidden", "this requires the admin or owner role"));
  }
  return {};
}

Result<void, SpaceError> require_step_up(const Caller& caller) {
  // Fails closed: a caller built without a way to ask for the confirmation has not given it.
  if (!caller.step_up) return fail(SpaceError::refused(403, "step_up_required", "confirm it's you to continue"));
  auto confirmed = caller.step_up();
  if (!confirmed) return fail(SpaceError{std::move(confirmed).error()});
  return {};
}

}  // namespace ruk::domain
