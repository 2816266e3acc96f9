// Organisation and role guards of routes whose path names an organisation. Plain functions.
#pragma once

#include <string_view>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/principal.hpp"
#include "ruk/base/result.hpp"

namespace ruk::api {

// 404 "organisation not found" unless the caller acts in that organisation (or is a platform
// administrator who is not a service identity).
[[nodiscard]] Result<void, ApiError> require_path_organisation(const Principal& principal, std::string_view organisation_id);
// The above, and the caller must be an owner or admin (or a platform administrator).
[[nodiscard]] Result<void, ApiError> require_organisation_admin(const Principal& principal,
                                                                std::string_view organisation_id);

}  // namespace ruk::api
