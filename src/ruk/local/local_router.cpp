#include "ruk/local/local_router.hpp"

#include <thread>

#include "ruk/api/http/api_router.hpp"
#include "ruk/api/http/auth/auth_routes.hpp"
#include "ruk/api/http/auth/step_up_guard.hpp"
#include "ruk/api/http/builders/api_routes.hpp"
#include "ruk/api/http/channels/channel_routes.hpp"
#include "ruk/api/http/cors.hpp"
#include "ruk/api/http/keys/keys_routes.hpp"
#include "ruk/api/http/organisations/organisations_routes.hpp"
#include "ruk/api/http/people/people_routes.hpp"
#include "ruk/api/http/public_api/public_routes.hpp"
#include "ruk/api/http/sandbox/sandbox_routes.hpp"
#include "ruk/api/http/search/search_routes.hpp"
#include "ruk/api/http/spaces/spaces_routes.hpp"
#include "ruk/base/runtime/elastic_pool.hpp"
#include "ruk/base/runtime/timer.hpp"
#include "ruk/core/identity/curl_http_fetcher.hpp"
#include "ruk/api/http/notifications/notifications_routes.hpp"
#include "ruk/api/http/push/push_routes.hpp"
#include "ruk/api/http/spaces/space_calls.hpp"
#include "ruk/core/domain/space_deletion.hpp"
#include "ruk/core/identity/local_identity_provider.hpp"
#include "ruk/core/identity/oidc_client.hpp"
#include "ruk/core/store/memory/monotonic_clock.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/store/records/ai_settings_record.hpp"
#include "ruk/core/vault/derived_keys.hpp"
#include "ruk/local/server_config.hpp"
#include "ruk/local/space_services.hpp"

namespace ruk::local {

store::AiProvider provider_for_model(std::string_view model_id) {
  if (model_id.ends_with("-eu")) model_id.remove_suffix(3);
  if (model_id.starts_with("gemini")) return store::AiProvider::google;
  if (model_id.starts_with("mistral") || model_id.starts_with("codestral")) return store::AiProvider::mistral;
  if (model_id.starts_with("gpt") || model_id.starts_with("o1") || model_id.starts_with("o3") ||
      model_id.starts_with("o4"))
    return store::AiProvider::openai;
  if (model_id.starts_with("deepseek")) return store::AiProvider::deepseek;
  return store::AiProvider::anthropic;
}

std::shared_ptr<identity::IdentityContext> local_identity_context(const api::AppState& state,
                                                                  std::shared_ptr<const Clock> clock) {
  const auto& config = state.config();
  auto ctx = std::make_shared<identity::IdentityContext>();
  ctx->settings.mode = identity::AuthMode::kLocal;
  ctx->settings.issuer = config.oidc_issuer;
  ctx->settings.scopes = config.sign_in_scopes;
  ctx->settings.secure_cookies = false;
  ctx->settings.session_check_interval = config.session_check_interval;
  ctx->settings.public_address = config.web_view_origin;
  ctx->settings.signup_enabled = config.signup_enabled;
  ctx->stores = std::make_shared<const store::Stores>(state.core.stores);
  ctx->provider = std::make_shared<identity::LocalIdentityProvider>();
  // The issuer address can never resolve: the Local organisation signs nobody in through one.
  ctx->oidc = std::make_shared<identity::OidcClient>(
      identity::OidcClientConfig{config.oidc_issuer, "ruk-desktop", config.web_view_origin + "/api/v1/auth/callback",
                                 {}, std::nullopt, std::nullopt},
      std::make_shared<identity::CurlHttpFetcher>(), clock, std::make_shared<store::memory::MonotonicClock>());
  ctx->sealing_key = state.core.token_cipher;
  if (const auto& mail = state.core.mail_worker_keys) {
    ctx->email_request_key = std::shared_ptr<const vault::AesGcmKey>(mail, &mail->email_requests);
  }
  ctx->email_available = [jobs = state.core.jobs] { return jobs && jobs::job_kind_supported(*jobs, "email.send"); };
  ctx->clock = std::move(clock);
  ctx->sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
  return ctx;
}

LocalServer build_local_server(api::AppState state, std::shared_ptr<const identity::IdentityContext> identity) {
  api::ApiRouterParts parts;
  std::shared_ptr<const Clock> clock = identity->clock;
  api::auth::install_identity(state, identity);
  auto finished = std::make_shared<const api::AppState>(std::move(state));

  auto keys = std::make_shared<api::keys::KeysRouteSettings>();
  keys->local_organisation = true;
  keys->clock = clock;
  keys->ai.models = finished->config().models;
  keys->ai.provider_for_model = provider_for_model;
  keys->step_up = api::auth::require_step_up;
  keys->import_spaces = [](const std::string&) -> store::StoreResult<std::set<std::string>> { return {}; };
  keys->actor_work = api::keys::job_queue_actor_work;
  api::keys::install_keys_area(parts.hooks, finished);

  auto space_services =
      std::make_shared<const domain::SpaceServices>(local_space_services(*finished, identity->clock));

  auto public_routes = std::make_shared<api::public_api::PublicSettings>();
  public_routes->identity = identity;
  public_routes->services = space_services;
  public_routes->probes = std::make_shared<ElasticPool>("ruk-probe");

  auto organisations = std::make_shared<api::organisations::OrganisationsSettings>();
  organisations->services = space_services;
  organisations->identity = identity;

  auto spaces = std::make_shared<api::spaces::SpacesSettings>();
  spaces->services = space_services;
  spaces->timers = std::make_shared<TimerQueue>();

  auto people = std::make_shared<api::people::PeopleSettings>();
  people->identity = identity;
  people->services = space_services;
  people->images = organisations;
  people->features.conversations_channels = finished->config().conversations_channels_enabled;
  people->features.conversations_asks = finished->config().conversations_asks_enabled;
  people->features.conversations_mirror = finished->config().conversations_mirror_enabled;

  api::builders::ApiAreas areas;
  areas.people = std::move(people);
  areas.organisations = std::move(organisations);
  areas.spaces = std::move(spaces);
  areas.identity = std::move(identity);
  areas.public_routes = std::move(public_routes);
  areas.keys = std::move(keys);
  areas.search = std::make_shared<const api::search::SearchRouteSettings>(api::search::SearchRouteSettings{*space_services});
  areas.channels = std::make_shared<const api::channels::ChannelRouteSettings>(api::channels::ChannelRouteSettings{
      {*space_services, finished->config().conversations_channels_enabled}});
  // The Local organisation runs no sandboxes: only the built-in environments, all of them off.
  auto sandbox = std::make_shared<api::sandbox::SandboxRouteSettings>();
  sandbox->clock = std::move(clock);
  sandbox->step_up = api::auth::require_step_up;
  areas.sandbox = std::move(sandbox);
  parts.routes = api::builders::api_routes(areas);
  parts.routes.add(api::push::push_routes(std::make_shared<api::push::PushRouteSettings>()));
  auto notifications = std::make_shared<api::notifications::NotificationsRouteSettings>();
  notifications->live_space_ids = [space_services](const api::AppState&, const std::string& organisation_id)
      -> Result<std::set<std::string>, api::ApiError> {
    auto spaces = domain::list_live_spaces(*space_services, organisation_id);
    if (!spaces) return fail(api::spaces::api_error_of(spaces.error()));
    std::set<std::string> ids;
    for (const auto& space : *spaces) ids.insert(space.id);
    return ids;
  };
  parts.routes.add(api::notifications::notifications_routes(std::move(notifications)));

  // The shell's own scheme in each of the forms a web view gives its pages.
  parts.web_view_origins = api::web_view_origins(kShellScheme);
  auto router = api::build_api_router(finished, std::move(parts));
  return {std::move(finished), std::move(router)};
}

}  // namespace ruk::local
