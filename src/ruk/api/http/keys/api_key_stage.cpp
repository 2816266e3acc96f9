#include "ruk/api/http/keys/api_key_stage.hpp"

#include <boost/json/object.hpp>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/api_key_layer.hpp"
#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/store_errors.hpp"
#include "ruk/core/events/actor_context.hpp"
#include "ruk/core/keys/api_key_format.hpp"
#include "ruk/core/keys/key_authentication.hpp"
#include "ruk/core/keys/route_rules.hpp"
#include "ruk/core/keys/service_identities.hpp"
#include "ruk/core/net/client_address.hpp"

namespace ruk::api::keys {
namespace {

namespace core = ruk::keys;

Response refusal(std::uint16_t status, std::string code, std::string message) {
  return error_body_response(new_api_error(status, std::move(code), std::move(message)));
}

Response route_refusal(const core::KeyRouteRefusal& r) {
  ApiError e = new_api_error(403, "insufficient_scope", r.message);
  if (r.required_scope) e.details = boost::json::object{{"required_scope", *r.required_scope}};
  return error_body_response(e);
}

}  // namespace

std::optional<std::string> request_client_address(const Request& request, const net::TrustedProxies& trusted) {
  const std::vector<std::string_view> forwarded = request.headers.get_all("x-forwarded-for");
  std::optional<net::IpAddress> peer;
  if (request.peer_address) {
    peer = net::parse_socket_address_ip(*request.peer_address);
    if (!peer) peer = net::parse_ip(*request.peer_address);
  }
  std::string ip = net::client_ip(forwarded, peer, trusted);
  if (ip == "unknown") return std::nullopt;
  return ip;
}

Stage api_key_stage(std::shared_ptr<const AppState> state, UnixSeconds now_seconds) {
  if (!now_seconds) now_seconds = [] { return ruk::now().unix_seconds(); };
  return [state = std::move(state), now_seconds = std::move(now_seconds)](Request& request, const Next& next) {
    const std::optional<std::string> bearer = bearer_token_from_headers(request.headers);
    if (!bearer || bearer->size() < core::kApiKeyPrefix.size() || !bearer->starts_with(core::kApiKeyPrefix)) {
      return next(request);
    }
    // The route's rule comes first: a key can't learn anything on a route keys may not use.
    std::optional<core::ApiKeyRouteRule> rule;
    if (auto tmpl = request.route_template()) rule = core::api_key_route_rule(request.method, *tmpl);
    using Kind = core::ApiKeyRouteRule::Kind;
    if (!rule || rule->kind == Kind::refused || rule->kind == Kind::app_secret) {
      return refusal(403, "insufficient_scope", "API keys can't use this endpoint");
    }
    if (rule->kind == Kind::public_route) return next(request);

    const std::optional<std::string> client = request_client_address(request, state->config().trusted_proxies);
    if (!state->core.stores.service_identity_store) return error_body_response(internal_error());
    store::ServiceIdentityStore& identities = *state->core.stores.service_identity_store;
    const Instant now = ruk::now_millis();
    auto key = core::verify_api_key(identities, *bearer, now);
    if (!key) {
      if (auto* e = std::get_if<store::StoreError>(&key.error())) return error_body_response(api_error_from_store_error(*e));
      return refusal(401, "unauthenticated",
                     std::string(core::key_rejection_message(std::get<core::KeyRejection>(key.error()))));
    }
    auto principal = principal_for_actor(*state, key->organisation_id, ActorKind::kServiceIdentity,
                                         key->service_identity_id);
    if (!principal) {
      if (principal.error().status >= 500) return error_body_response(principal.error());
      return refusal(401, "unauthenticated",
                     std::string(core::key_rejection_message(core::KeyRejection::identity_disabled)));
    }
    principal->service_identity->key_details = key->id;
    principal->service_identity->api_key_id = key->id;  // so a context built from the principal keeps it
    const std::optional<std::string> share_link = principal->service_identity->share_link_id;

    if (core::key_use_due(*key, now)) core::record_key_use(identities, *key, share_link, now, client);

    const auto decision = state->api_rate_limiter->check(key->id, state->config().api_requests_per_minute, now_seconds());
    if (decision.limited) return rate_limited_response("this API key", decision.retry_after_seconds);

    const std::vector<core::ApiScope> scopes = core::scopes_from_names(key->scopes);
    const bool scim = key->service_identity_id == core::kScimIdentityId;
    if (auto refused = core::check_key_route_rule(rule, scim, scopes)) return route_refusal(*refused);

    request.ext.key_principal = std::make_shared<const Principal>(std::move(*principal));
    // A context already in force for the same identity (with its app instance) is kept.
    events::EventActorContext context{key->service_identity_id, key->id, std::nullopt, share_link};
    if (auto inherited = events::inherited_actor_context(key->service_identity_id, false)) context = *inherited;
    events::ActorContextScope scope(std::move(context));
    return next(request);
  };
}

}  // namespace ruk::api::keys
