// The people of an organisation and the caller's own account under /v1/me: the profile, the
// picture, second factors and a password-reset e-mail to oneself. Built once at start; handlers
// are called from any request thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ruk/api/http/route.hpp"

namespace ruk::identity {
struct IdentityContext;
}
namespace ruk::domain {
struct SpaceServices;
}
namespace ruk::api::organisations {
struct OrganisationsSettings;
}

namespace ruk::api::people {

// The installation's switches that the caller's own view reports (each off unless set).
struct FeatureSettings {
  bool workflows = false;              // WORKFLOWS_ENABLED
  bool workflows_connections = false;  // WORKFLOWS_CONNECTIONS_ENABLED
  bool workflows_authoring = false;    // WORKFLOWS_AUTHORING_ENABLED
  bool workflows_extended = false;     // WORKFLOWS_EXTENDED_ENABLED
  bool workflows_paths = false;        // WORKFLOWS_PATHS_ENABLED
  bool inbound_email = false;          // an inbound e-mail domain and INBOUND_EMAIL_ENABLED
  bool connectors = false;             // CONNECTOR_PROVIDERS names one
  bool integrations = false;           // Slack or Teams listed in INTEGRATIONS and set up
  bool collections = false;            // COLLECTIONS_ENABLED
  bool conversations_channels = false;
  bool conversations_asks = false;
  bool conversations_mirror = false;
  // Whether code runs in the sandbox now; none: it doesn't.
  std::function<bool()> sandbox_ready;
};

struct PeopleSettings {
  std::shared_ptr<const identity::IdentityContext> identity;
  std::shared_ptr<const domain::SpaceServices> services;
  // Where pictures are stored (the organisations area's image store).
  std::shared_ptr<const organisations::OrganisationsSettings> images;
  FeatureSettings features;
};

// getMe ... requestOwnPasswordReset, in the order the API registers them.
[[nodiscard]] std::vector<RouteGroup> own_account_routes(std::shared_ptr<const PeopleSettings> settings);
// listUsers ... resetUserSecondFactors.
[[nodiscard]] std::vector<RouteGroup> organisation_user_routes(std::shared_ptr<const PeopleSettings> settings);
// setMyPresence and listSpacePresence.
[[nodiscard]] std::vector<RouteGroup> presence_routes(std::shared_ptr<const PeopleSettings> settings);

}  // namespace ruk::api::people
