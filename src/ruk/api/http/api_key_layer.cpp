#include "ruk/api/http/api_key_layer.hpp"

#include <boost/json/object.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/scopes.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/events/actor_context.hpp"

namespace ruk::api {

Response rate_limited_response(std::string_view who, std::int64_t retry_after_seconds) {
  ApiError e = new_api_error(429, "rate_limited",
                             std::string(who) + " made too many requests; retry after the time in Retry-After");
  e.details = boost::json::object{{"retry_after_seconds", retry_after_seconds}};
  Response r = error_body_response(e);
  r.headers.set("retry-after", std::to_string(retry_after_seconds));
  return r;
}

Stage authenticate_api_key_stage(std::shared_ptr<const AppState> state, std::shared_ptr<ApiKeyAuthenticator> keys,
                                 UnixSecondsClock now_seconds) {
  if (!now_seconds) now_seconds = [] { return ruk::now().unix_seconds(); };
  return [state = std::move(state), keys = std::move(keys), now_seconds = std::move(now_seconds)](
             Request& request, const Next& next) {
    auto bearer = bearer_token_from_headers(request.headers);
    if (!bearer || !bearer->starts_with(kApiKeyPrefix)) return next(request);

    auto requirement = route_scope(request.method, request.route_template());
    if (requirement && requirement->kind == RouteScope::Kind::kPublic) return next(request);
    if (!requirement || requirement->kind == RouteScope::Kind::kNoApiKeys ||
        requirement->kind == RouteScope::Kind::kAppSecretToken) {
      // Refused before the key is looked up, so an unknown key learns nothing here.
      return error_body_response(new_api_error(403, "insufficient_scope", "API keys can't use this endpoint"));
    }

    auto key = keys ? keys->authenticate_api_key(*state, *bearer) : fail(unauthenticated_error());
    if (!key) return error_body_response(key.error());

    auto decision =
        state->api_rate_limiter->check(key->rate_limit_key, state->config().api_requests_per_minute, now_seconds());
    if (decision.limited) return rate_limited_response("this API key", decision.retry_after_seconds);

    if (key->scim_token) {
      if (requirement->kind != RouteScope::Kind::kScim) {
        return error_body_response(new_api_error(403, "insufficient_scope", "SCIM tokens can only use SCIM"));
      }
    } else if (auto checked = check_route_scope(requirement, key->scopes); !checked) {
      return error_body_response(checked.error());
    }

    auto principal = std::make_shared<const Principal>(std::move(key->principal));
    request.ext.key_principal = principal;
    events::EventActorContext actor{principal->user.id, principal->service_identity
                                                            ? std::optional<std::string>(principal->service_identity->key_details)
                                                            : std::nullopt,
                                    std::nullopt,
                                    principal->service_identity ? principal->service_identity->share_link_id : std::nullopt};
    events::ActorContextScope scope(std::move(actor));
    return next(request);
  };
}

}  // namespace ruk::api
