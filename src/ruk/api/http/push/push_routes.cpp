#include "ruk/api/http/push/push_routes.hpp"

#include <boost/json.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/openapi/responses.hpp"
#include "ruk/api/http/notifications/person_guard.hpp"
#include "ruk/api/http/request_body.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/store_errors.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/domain/push.hpp"

namespace ruk::api::push {
namespace {

constexpr std::string_view kConfigPath = "/v1/organisations/{organisation_id}/me/push";
constexpr std::string_view kListPath = "/v1/organisations/{organisation_id}/me/push-subscriptions";
constexpr std::string_view kItemPath = "/v1/organisations/{organisation_id}/me/push-subscriptions/{subscription_id}";

struct PutPushSubscription {
  store::PushKind kind = store::PushKind::kWebPush;
  std::string endpoint;
  std::optional<std::string> p256dh;
  std::optional<std::string> auth;
  std::vector<std::string> kinds;
  std::optional<std::string> locale;
  static Result<PutPushSubscription, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(PutPushSubscription, kind, endpoint, p256dh, auth, kinds, locale);
RUK_REQUEST_BODY_CODEC(PutPushSubscription);

ApiError api_error_of(const domain::PushError& error) {
  if (const auto* s = std::get_if<store::StoreError>(&error)) return api_error_from_store_error(*s);
  const auto& r = std::get<domain::PushRefusal>(error);
  switch (r.kind) {
    case domain::PushRefusal::Kind::kInvalid: return new_api_error(422, "validation_failed", r.message);
    case domain::PushRefusal::Kind::kTooManySubscriptions: return new_api_error(422, "too_many_subscriptions", r.message);
    case domain::PushRefusal::Kind::kNotFound: return new_api_error(404, "not_found", r.message);
    case domain::PushRefusal::Kind::kInternal: break;
  }
  return new_api_error(500, "internal", r.message);
}

domain::PushServices services_of(const PushRouteSettings& settings, const AppState& state) {
  const ServerConfig& config = state.config();
  domain::PushServices services;
  services.store = state.core.stores.push_subscription_store;
  services.sealing_key = state.core.token_cipher;
  services.clock = settings.clock;
  services.settings = domain::PushSettings{config.web_push_public_key, config.fcm_enabled, config.apns_enabled};
  services.resolver = settings.resolver;
  return services;
}

struct Caller {
  Principal principal;
  std::string organisation_id;
};

Result<Caller, ApiError> caller_of(const AppState& state, Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  return Caller{std::move(principal), std::string(request.path_param("organisation_id").value_or(""))};
}

// Views keep their documented key order (the view writer would sort them).
boost::json::value subscription_view(const store::PushSubscriptionRecord& record) {
  boost::json::object o;
  o["id"] = record.id;
  o["kind"] = store::to_text(record.kind);
  boost::json::array kinds;
  for (const auto& kind : record.kinds) kinds.emplace_back(kind);
  o["kinds"] = std::move(kinds);
  o["locale"] = record.locale;
  if (record.user_agent) o["user_agent"] = *record.user_agent;
  o["created_at"] = format_rfc3339(record.created_at);
  if (record.last_success_at) o["last_success_at"] = format_rfc3339(*record.last_success_at);
  return o;
}

Result<Response, ApiError> get_push_config(const PushRouteSettings&, const AppState& state, Request& request) {
  auto caller = RUK_TRY(caller_of(state, request));
  RUK_CHECK(require_person_in_organisation(caller.principal, caller.organisation_id));
  const ServerConfig& config = state.config();
  boost::json::object o;
  o["web_push_public_key"] =
      config.web_push_public_key ? boost::json::value(*config.web_push_public_key) : boost::json::value(nullptr);
  o["fcm"] = config.fcm_enabled;
  o["apns"] = config.apns_enabled;
  o["max_subscriptions"] = domain::kMaxPushSubscriptions;
  return Response::json(200, json::write(o));
}

Result<Response, ApiError> list_push_subscriptions(const PushRouteSettings& settings, const AppState& state,
                                                   Request& request) {
  auto caller = RUK_TRY(caller_of(state, request));
  RUK_CHECK(require_person_in_organisation(caller.principal, caller.organisation_id));
  auto records =
      domain::list_push_subscriptions(services_of(settings, state), caller.organisation_id, caller.principal.user.id);
  if (!records) return fail(api_error_of(records.error()));
  boost::json::array items;
  for (const auto& record : *records) items.push_back(subscription_view(record));
  return Response::json(200, json::write(boost::json::object{{"items", std::move(items)}}));
}

Result<Response, ApiError> put_push_subscription(const PushRouteSettings& settings, const AppState& state,
                                                 Request& request) {
  auto caller = RUK_TRY(caller_of(state, request));
  auto body = RUK_TRY(json_body<PutPushSubscription>(request));
  RUK_CHECK(require_person_in_organisation(caller.principal, caller.organisation_id));
  domain::PushRegistration registration{body.kind,         std::move(body.endpoint), std::move(body.p256dh),
                                        std::move(body.auth), std::move(body.kinds), std::move(body.locale),
                                        std::nullopt};
  if (auto agent = request.headers.get("user-agent")) registration.user_agent = std::string(*agent);
  auto record = domain::register_push_subscription(services_of(settings, state), caller.organisation_id,
                                                   caller.principal.user.id, registration);
  if (!record) return fail(api_error_of(record.error()));
  return Response::json(200, json::write(subscription_view(*record)));
}

Result<Response, ApiError> delete_push_subscription(const PushRouteSettings& settings, const AppState& state,
                                                    Request& request) {
  auto caller = RUK_TRY(caller_of(state, request));
  RUK_CHECK(require_person_in_organisation(caller.principal, caller.organisation_id));
  auto removed = domain::delete_push_subscription(services_of(settings, state), caller.organisation_id,
                                                  caller.principal.user.id,
                                                  std::string(request.path_param("subscription_id").value_or("")));
  if (!removed) return fail(api_error_of(removed.error()));
  return Response::empty(204);
}

using PushHandler = Result<Response, ApiError> (*)(const PushRouteSettings&, const AppState&, Request&);

Handler push_handler(const std::shared_ptr<const PushRouteSettings>& settings, PushHandler handler) {
  return [settings, handler](const AppState& state, Request& request) { return handler(*settings, state, request); };
}

}  // namespace

std::vector<RouteGroup> push_routes(std::shared_ptr<const PushRouteSettings> settings) {
  using namespace openapi;
  const auto common = [](ResponseList list) {
    list.insert(list.begin(), standard_503());
    list.push_back(standard_401());
    list.push_back(error_answer(404, "No such organisation (or not yours)"));
    list.push_back(standard_500());
    return list;
  };
  const char* kKeys = "`insufficient_scope`: API keys never register devices";
  const char* kKeysOrOrigin = "`insufficient_scope`, `invalid_origin`";
  return {
      RouteGroup(declare("GET", std::string(kConfigPath))
                     .id("getMyPushConfig")
                     .tag("conversations")
                     .summary("Which push channels this server sends to, and the Web Push public key a browser subscribes\n"
                              "with. A channel that is off cannot be registered.")
                     .responses(common({json_answer(200, "The push channels this server sends to", "PushConfig"),
                                        error_answer(403, kKeys)}))
                     .handled_by(push_handler(settings, get_push_config))),
      RouteGroup({
          declare("GET", std::string(kListPath))
              .id("listMyPushSubscriptions")
              .tag("conversations")
              .summary("The devices that get your notifications while Ruk is closed. Endpoints and keys are never\n"
                       "returned.")
              .responses(common({json_answer(200, "Your registered devices, oldest first", "PushSubscriptionList"),
                                 error_answer(403, kKeys)}))
              .handled_by(push_handler(settings, list_push_subscriptions)),
          declare("PUT", std::string(kListPath))
              .id("putMyPushSubscription")
              .tag("conversations")
              .summary("Registers this device, or updates it when the same `endpoint` is registered again (its kinds,\n"
                       "locale and keys are replaced). A web push endpoint must be an `https` URL whose host resolves\n"
                       "to public addresses only. At most 10 devices per person.")
              .json_body("PutPushSubscription")
              .responses(common(
                  {json_answer(200, "The registered device", "PushSubscription"), error_answer(403, kKeysOrOrigin),
                   error_answer(422,
                                "`validation_failed`: a channel this server doesn't send, missing or malformed keys, an "
                                "endpoint that isn't a public https URL, a value that is too long or an unknown "
                                "notification kind; `too_many_subscriptions`: at most 10 devices per person")}))
              .handled_by(push_handler(settings, put_push_subscription)),
      }),
      RouteGroup(declare("DELETE", std::string(kItemPath))
                     .id("deleteMyPushSubscription")
                     .tag("conversations")
                     .summary("Stops pushing to a device.")
                     .responses({standard_503(), bare_answer(204, "The device no longer gets pushes"), standard_401(),
                                 error_answer(403, kKeysOrOrigin),
                                 error_answer(404, "No such organisation (or not yours), or no such device of yours"),
                                 standard_500()})
                     .handled_by(push_handler(settings, delete_push_subscription))),
  };
}

}  // namespace ruk::api::push
