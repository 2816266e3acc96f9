#include "ruk/api/http/builders/api_routes.hpp"

#include "ruk/api/http/auth/auth_routes.hpp"
#include "ruk/api/http/channels/channel_routes.hpp"
#include "ruk/api/http/files/file_routes.hpp"
#include "ruk/api/http/keys/keys_routes.hpp"
#include "ruk/api/http/organisations/organisations_routes.hpp"
#include "ruk/api/http/people/people_routes.hpp"
#include "ruk/api/http/public_api/public_routes.hpp"
#include "ruk/api/http/sandbox/sandbox_routes.hpp"
#include "ruk/api/http/search/search_routes.hpp"
#include "ruk/api/http/spaces/spaces_routes.hpp"

namespace ruk::api::builders {

RouteRegistry core_account_routes(RouteRegistry routes, const ApiAreas& areas) {
  routes.add(public_api::probe_and_public_routes(areas.public_routes));
  routes.add(auth::sign_in_routes(areas.identity));
  routes.add(auth::session_routes(areas.identity));
  routes.add(people::own_account_routes(areas.people));
  // The identity provider's webhook comes here, with the flow triggers.
  routes.add(organisations::organisation_routes(areas.organisations));
  routes.add(public_api::asset_image_routes(areas.public_routes));
  routes.add(organisations::identity_provider_routes(areas.organisations));
  routes.add(people::organisation_user_routes(areas.people));
  // The assistant's model list comes here, with the conversations.
  routes.add(keys::ai_settings_routes(areas.keys));
  routes.add(keys::model_credential_routes(areas.keys));
  // The connected accounts and app sign-in routes come here, with the app instances.
  return routes;
}

RouteRegistry space_routes(RouteRegistry routes, const ApiAreas& areas) {
  // The conversation, participant and notification routes come first, as their areas land; the
  // presence routes close the notification group.
  routes.add(people::presence_routes(areas.people));
  // The agent, package, app, connection, code run and conversation sandbox routes come here.
  if (areas.sandbox) routes.add(sandbox::sandbox_environment_routes(areas.sandbox));
  routes.add(spaces::space_routes(areas.spaces));
  routes.add(spaces::space_member_routes(areas.spaces));
  routes.add(channels::channel_routes(areas.channels));
  // The entry, folder, file, trash and data export routes come here, around search.
  routes.add(files::file_routes());
  routes.add(search::search_routes(areas.search));
  routes.add(keys::service_identity_routes(areas.keys));
  return routes;
}

RouteRegistry directory_routes(RouteRegistry routes, const ApiAreas& areas) {
  routes.add(keys::api_key_rotation_routes(areas.keys));
  return routes;
}

RouteRegistry api_routes(const ApiAreas& areas) {
  return directory_routes(space_routes(core_account_routes(RouteRegistry{}, areas), areas), areas);
}

}  // namespace ruk::api::builders
