// Every row of the API-key route rules names a route the router registers, except the rows of
// routes whose areas are not built yet; those wait in the pending list below, which each area
// shrinks as it registers its routes.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "ruk/api/http/builders/api_routes.hpp"
#include "ruk/api/http/keys/keys_routes.hpp"
#include "ruk/api/http/notifications/notifications_routes.hpp"
#include "ruk/core/keys/route_rules.hpp"

namespace ruk::api::keys {
namespace {

using RouteKey = std::pair<std::string, std::string>;

// Rows whose routes no area registers yet.
const std::set<RouteKey>& pending_rows() {
  static const std::set<RouteKey> rows = {
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/page"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/asset"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/snapshot"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/approval"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/skills"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/mounts"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/instances/{instance_id}/images"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/app-instances"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/app-instances"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/instances/{instance_id}"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/instances/{instance_id}/events"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/instances/{instance_id}/log"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/agents"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/runs/{run_id}/events"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/queue"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/events"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/sandbox"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/participants"},
    {"GET", "/v1/organisations/{organisation_id}/agent/models"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/instances"},
    {"DELETE", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/instances/{instance_id}"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/instances/{instance_id}/tools/{tool}/calls"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/instances/{instance_id}/decisions"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/messages"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/runs/{run_id}/cancel"},
    {"PATCH", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}"},
    {"DELETE", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/messages/{message_id}/edit"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/messages/{message_id}/regenerate"},
    {"PUT", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/messages/{message_id}/branch"},
    {"PUT", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/messages/{message_id}/feedback"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/queue"},
    {"PATCH", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/queue/{queued_message_id}"},
    {"DELETE", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/queue/{queued_message_id}"},
    {"PUT", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/queue/order"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/queue/resume"},
    {"DELETE", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/sandbox"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/sandbox/changes/{change_set_id}/apply"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/sandbox/changes/{change_set_id}/discard"},
    {"PATCH", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/messages/{message_id}"},
    {"DELETE", "/v1/organisations/{organisation_id}/spaces/{space_id}/conversations/{conversation_id}/messages/{message_id}"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/runs"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/runs/{run_id}"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/runs/{run_id}/events"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/runs/{run_id}/log"},
    {"GET", "/v1/organisations/{organisation_id}/code-execution"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/files/{file_id}/runs"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/runs/{run_id}/cancel"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/share-links"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/share-links/{link_id}"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/share-links"},
    {"PATCH", "/v1/organisations/{organisation_id}/spaces/{space_id}/share-links/{link_id}"},
    {"DELETE", "/v1/organisations/{organisation_id}/spaces/{space_id}/share-links/{link_id}"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/share-links/{link_id}/refresh"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/flows"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/flows/code-files"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/flows/check"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/flows/templates"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/flows/{file_id}/triggers"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/flows/{file_id}/state"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/flows/{file_id}/runs"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/flow-runs/{run_id}"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/flow-runs/{run_id}/events"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/flow-runs/{run_id}/steps/{step_id}/files/{n}"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/connections"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/flows/{file_id}/deactivate"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/flows/{file_id}/resume"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/flows/{file_id}/runs"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/flow-runs/{run_id}/cancel"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/flow-runs/{run_id}/from"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/schema"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/records/query"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/records/{record_id}"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/records/{record_id}/comments"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/views/{file_id}"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/views/{file_id}/records"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/sources"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/records"},
    {"PUT", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/records/by-key/{value}"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/records/batch"},
    {"PATCH", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/records/{record_id}"},
    {"DELETE", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/records/{record_id}"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/records/{record_id}/comments"},
    {"POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/collections/{name}/records/{record_id}/move"},
    {"GET", "/scim/v2/organisations/{organisation_id}/ServiceProviderConfig"},
    {"GET", "/scim/v2/organisations/{organisation_id}/ResourceTypes"},
    {"GET", "/scim/v2/organisations/{organisation_id}/Schemas"},
    {"GET", "/scim/v2/organisations/{organisation_id}/Users"},
    {"POST", "/scim/v2/organisations/{organisation_id}/Users"},
    {"GET", "/scim/v2/organisations/{organisation_id}/Users/{user_id}"},
    {"PUT", "/scim/v2/organisations/{organisation_id}/Users/{user_id}"},
    {"PATCH", "/scim/v2/organisations/{organisation_id}/Users/{user_id}"},
    {"DELETE", "/scim/v2/organisations/{organisation_id}/Users/{user_id}"},
    {"GET", "/scim/v2/organisations/{organisation_id}/Groups"},
    {"POST", "/scim/v2/organisations/{organisation_id}/Groups"},
    {"GET", "/scim/v2/organisations/{organisation_id}/Groups/{group_id}"},
    {"PUT", "/scim/v2/organisations/{organisation_id}/Groups/{group_id}"},
    {"PATCH", "/scim/v2/organisations/{organisation_id}/Groups/{group_id}"},
    {"DELETE", "/scim/v2/organisations/{organisation_id}/Groups/{group_id}"},
    {"GET", "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/instances/{instance_id}/secrets/{name}/token"},
    {"POST", "/v1/webhooks/zitadel"},
    {"GET", "/v1/share/{token}"},
    {"POST", "/v1/share/{token}/unlock"},
    {"POST", "/v1/share/{token}/app"},
    {"POST", "/v1/share/{token}/instances/{instance_id}/frontend-grants"},
    {"GET", "/v1/share/{token}/entries"},
    {"GET", "/v1/share/{token}/content"},
    {"POST", "/v1/hooks/{trigger_id}"},
    {"POST", "/v1/webhooks/github/{webhook_id}"},
    {"GET", "/v1/connectors/{provider}/callback"},
    {"POST", "/v1/connectors/{provider}/notifications"},
    {"POST", "/v1/integrations/slack/events"},
    {"POST", "/v1/integrations/slack/interactions"},
    {"POST", "/v1/integrations/teams/messages"},
    {"GET", "/v1/integrations/{platform}/install/callback"},
    {"GET", "/v1/integrations/{platform}/link/callback"},
    {"GET", "/v1/apps/google/callback"},
    {"GET", "/v1/apps/microsoft/callback"},
  };
  return rows;
}

// The routes the API registers.
std::set<RouteKey> registered_routes() {
  builders::ApiAreas areas;
  areas.keys = std::make_shared<KeysRouteSettings>();
  std::set<RouteKey> out;
  const RouteRegistry registry = builders::api_routes(areas);
  for (const Route& r : registry.routes()) out.emplace(r.meta.method, r.meta.path);
  RouteRegistry notifications;
  notifications.add(notifications::notifications_routes(std::make_shared<notifications::NotificationsRouteSettings>()));
  for (const Route& r : notifications.routes()) out.emplace(r.meta.method, r.meta.path);
  return out;
}

TEST(RouteRuleCoverage, EveryRowIsRegisteredOrPending) {
  const std::set<RouteKey> registered = registered_routes();
  for (const ruk::keys::ApiKeyRouteRow& row : ruk::keys::api_key_route_rows()) {
    const RouteKey key{std::string(row.method), std::string(row.route_template)};
    const bool is_registered = registered.contains(key);
    const bool is_pending = pending_rows().contains(key);
    EXPECT_TRUE(is_registered != is_pending) << row.method << " " << row.route_template
                                             << (is_registered ? ": registered, drop it from the pending list"
                                                               : ": neither registered nor pending");
  }
  for (const RouteKey& key : pending_rows()) {
    EXPECT_TRUE(ruk::keys::api_key_route_rule(key.first, key.second).has_value()) << key.second;
  }
}

}  // namespace
}  // namespace ruk::api::keys
