// The HTTP operations of service identities, API keys, AI settings and model credentials, handed
// to the router as route groups. Handlers extract, call one domain operation and render.
// Built once at start; handlers are called from any request thread.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/principal.hpp"
#include "ruk/api/http/route.hpp"
#include "ruk/api/http/router.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/keys/actor_work.hpp"
#include "ruk/core/keys/ai_settings.hpp"
#include "ruk/core/keys/keys_error.hpp"
#include "ruk/core/keys/model_credential_service.hpp"

namespace ruk::api::keys {

// The recent step-up of the caller (sign-in area): nothing when it passes, else its 403.
using StepUpCheck = std::function<Result<void, ApiError>(const AppState&, const Principal&)>;

struct KeysRouteSettings {
  bool local_organisation = false;
  // Where the times of this area's changes come from.
  std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
  ruk::keys::AiSettingsConfig ai;
  StepUpCheck step_up;                       // required
  ruk::keys::ImportSpaceLister import_spaces;  // the package store's import spaces
  // Builds the services that stop an actor's work; none: nothing is stopped.
  std::function<ruk::keys::ActorWorkServices(const AppState&)> actor_work;
};

// The route groups of the area, each list in the order the API registers it.
[[nodiscard]] std::vector<RouteGroup> ai_settings_routes(std::shared_ptr<const KeysRouteSettings> settings);
[[nodiscard]] std::vector<RouteGroup> model_credential_routes(std::shared_ptr<const KeysRouteSettings> settings);
// The calling key's description, then the service identities with their spaces, activity and keys.
[[nodiscard]] std::vector<RouteGroup> service_identity_routes(std::shared_ptr<const KeysRouteSettings> settings);
// Rotating and revoking one API key.
[[nodiscard]] std::vector<RouteGroup> api_key_rotation_routes(std::shared_ptr<const KeysRouteSettings> settings);

// The job queue's part of stopping an actor's work, from the application state: its listing
// and cancellation (no job queue: nothing is stopped). The sandbox operations stay unset until
// the sandbox store offers them.
[[nodiscard]] ruk::keys::ActorWorkServices job_queue_actor_work(const AppState& state);

// Installs this area's two layers of the router (app tokens, then API keys).
void install_keys_area(RouterHooks& hooks, std::shared_ptr<const AppState> state);

// The one mapping of this area's domain errors to API errors.
[[nodiscard]] ApiError api_error_of(const ruk::keys::ValidationFailure& failure);
[[nodiscard]] ApiError api_error_of(const ruk::keys::KeysError& error);

}  // namespace ruk::api::keys
