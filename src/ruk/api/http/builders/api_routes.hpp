// The chain of route builders that registers every route of the API, each builder taking the
// registry built so far and handing it on with its own route groups added, in the API's order:
// the core and account routes, the space routes, then the directory, connector, sharing and
// integration routes. Runs once, on the task that assembles the router.
#pragma once

#include <memory>

#include "ruk/api/http/route_registry.hpp"

namespace ruk::identity {
struct IdentityContext;
}

namespace ruk::api::keys {
struct KeysRouteSettings;
}
namespace ruk::api::people {
struct PeopleSettings;
}
namespace ruk::api::organisations {
struct OrganisationsSettings;
}
namespace ruk::api::spaces {
struct SpacesSettings;
}
namespace ruk::api::public_api {
struct PublicSettings;
}
namespace ruk::api::sandbox {
struct SandboxRouteSettings;
}

namespace ruk::api::builders {

// What the areas' handlers are bound to.
struct ApiAreas {
  std::shared_ptr<const identity::IdentityContext> identity;
  std::shared_ptr<const keys::KeysRouteSettings> keys;
  std::shared_ptr<const public_api::PublicSettings> public_routes;
  std::shared_ptr<const people::PeopleSettings> people;
  std::shared_ptr<const organisations::OrganisationsSettings> organisations;
  std::shared_ptr<const spaces::SpacesSettings> spaces;
  std::shared_ptr<const sandbox::SandboxRouteSettings> sandbox;
};

[[nodiscard]] RouteRegistry core_account_routes(RouteRegistry routes, const ApiAreas& areas);
[[nodiscard]] RouteRegistry space_routes(RouteRegistry routes, const ApiAreas& areas);
[[nodiscard]] RouteRegistry directory_routes(RouteRegistry routes, const ApiAreas& areas);

// The whole chain, from an empty registry.
[[nodiscard]] RouteRegistry api_routes(const ApiAreas& areas);

}  // namespace ruk::api::builders
