#include "ruk/api/http/guards.hpp"

namespace ruk::api {

Result<void, ApiError> require_path_organisation(const Principal& principal, std::string_view organisation_id) {
  if (principal.user.platform_admin && !principal.is_service_identity()) return {};
  if (principal.organisation_id() == organisation_id) return {};
  return fail(not_found_error("organisation"));
}

Result<void, ApiError> require_organisation_admin(const Principal& principal, std::string_view organisation_id) {
  if (auto path = require_path_organisation(principal, organisation_id); !path) return path;
  if (principal.is_service_identity()) {
    return fail(new_api_error(403, "forbidden", "service identities can't manage the organisation"));
  }
  if (!principal.user.platform_admin && principal.user.role == store::Role::kMember) {
    return fail(new_api_error(403, "forbidden", "this requires the admin or owner role"));
  }
  return {};
}

}  // namespace ruk::api
