#include "ruk/api/http/keys/app_token_stage.hpp"

#include "ruk/api/http/api_key_layer.hpp"
#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/core/events/actor_context.hpp"
#include "ruk/core/keys/app_record_limiter.hpp"
#include "ruk/core/keys/app_token_access.hpp"

namespace ruk::api::keys {
namespace {

namespace core = ruk::keys;

Response refusal(const core::AppTokenRefusal& refused) {
  const bool hidden = refused.kind == core::AppTokenRefusal::Kind::kNotFound;
  return error_body_response(
      new_api_error(hidden ? 404 : 403, hidden ? "not_found" : "insufficient_scope", refused.message));
}

}  // namespace

Stage app_token_stage(std::shared_ptr<const AppState> state, AppTokenStageOptions options) {
  if (!options.now_seconds) options.now_seconds = [] { return ruk::now().unix_seconds(); };
  if (!options.bucket_now) options.bucket_now = [] { return std::chrono::steady_clock::now(); };
  // The record buckets live as long as the stage, shared by every request through it.
  auto buckets = std::make_shared<core::AppRecordLimiter>();
  return [state = std::move(state), options = std::move(options), buckets](Request& request, const Next& next) {
    const std::optional<std::string> bearer = bearer_token_from_headers(request.headers);
    if (!bearer || bearer->size() < core::kAppTokenPrefix.size() || !bearer->starts_with(core::kAppTokenPrefix)) {
      return next(request);
    }
    const std::string route_template(request.route_template().value_or(""));
    const std::string path(request.path());
    const std::string method = request.method;

    std::optional<core::SealedAppToken> token;
    if (state->core.token_cipher) {
      token = core::open_app_token(*state->core.token_cipher, *bearer, Instant::from_unix_seconds(options.now_seconds()));
    }
    if (!token) return error_body_response(unauthenticated_error());
    const core::AppTokenClaims& claims = token->claims;

    auto route = core::check_app_token_route(method, route_template, path, claims);
    if (!route) return refusal(route.error());

    const auto decision = state->api_rate_limiter->check("app_instance:" + claims.instance_id,
                                                         state->config().api_requests_per_minute, options.now_seconds());
    if (decision.limited) return rate_limited_response("this app instance", decision.retry_after_seconds);

    const ActorKind kind =
        claims.principal_type == core::AppPrincipalType::user ? ActorKind::kUser : ActorKind::kServiceIdentity;
    auto principal = principal_for_actor(*state, claims.organisation_id, kind, claims.principal_id);
    if (!principal) return error_body_response(principal.error());
    Principal acting = principal_with_actor_detail(std::move(*principal), claims.api_key_id);

    const bool shared_app = acting.service_identity && acting.service_identity->share_link_id.has_value();
    if (shared_app) {
      if (auto refused = core::check_shared_app_route(*route)) {
        return refusal(*refused);
      }
    }
    if (options.space_access) {
      auto access = options.space_access(*state, claims.organisation_id, claims.workspace_id, acting,
                                         claims.access == core::AppAccess::write);
      if (!access) return error_body_response(access.error());
    }
    if (route->kind == core::AppTokenRouteKind::collection && !buckets->take(claims.instance_id, route->needs_write, options.bucket_now())) {
      return rate_limited_response("this app instance", 1);
    }

    events::EventActorContext context;
    context.actor_user_id = acting.user.id;
    if (acting.service_identity) {
      context.api_key_id = acting.service_identity->api_key_id;
      context.share_link_id = acting.service_identity->share_link_id;
    }
    context.app_instance_id = claims.instance_id;
    request.ext.app_principal =
        std::make_shared<const AppPrincipal>(AppPrincipal{std::move(acting), claims});
    events::ActorContextScope scope(std::move(context));
    events::ActingAppScope acting_app(claims.app_id);
    return next(request);
  };
}

}  // namespace ruk::api::keys
