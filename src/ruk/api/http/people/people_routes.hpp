// The people of an organisation and the caller's own account under /v1/me: the profile, the
// picture, second factors and a password-reset e-mail to oneself. Built once at start; handlers
// are called from any request thread.
#pragma once

#include <memory>
#include <vector>

#include "ruk/api/http/route.hpp"

namespace ruk::identity {
struct IdentityContext;
}

namespace ruk::api::people {

struct PeopleSettings {
  std::shared_ptr<const identity::IdentityContext> identity;
};

// getMe ... requestOwnPasswordReset, in the order the API registers them.
[[nodiscard]] std::vector<RouteGroup> own_account_routes(std::shared_ptr<const PeopleSettings> settings);

}  // namespace ruk::api::people
