#include "ruk/api/http/channels/channel_routes.hpp"

#include <boost/json/array.hpp>
#include <boost/json/serialize.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/store_errors.hpp"
#include "ruk/api/http/view_writer.hpp"

namespace ruk::api::channels {

namespace {

using ::ruk::channels::ChannelView;

boost::json::object actor_json(const store::ActorRef& actor) {
  boost::json::object out;
  out["id"] = actor.id;
  out["type"] = store::to_text(actor.type);
  return out;
}

boost::json::object channel_object(const ChannelView& view) {
  ViewWriter writer;
  writer.field("id", view.id)
      .field("workspace_id", view.workspace_id)
      .field("name", view.name)
      .field("purpose", view.purpose)
      .field("membership", store::to_text(view.membership))
      .field_if_present("default_agent", view.default_agent);
  boost::json::array pins;
  for (const auto& id : view.pinned_file_ids) pins.push_back(boost::json::string(id));
  writer.field("pinned_file_ids", boost::json::value(std::move(pins)))
      .field("created_by", boost::json::value(actor_json(view.created_by)))
      .field("updates", view.updates)
      .field("is_default", view.is_default)
      .field_if_present("archived_at", view.archived_at)
      .field("member", view.member)
      .field("member_count", view.member_count);
  if (view.notify) writer.field("notify", store::to_text(*view.notify));
  writer.field_if_present("last_activity_at", view.last_activity_at);
  if (view.working) writer.field("run_state", "working");
  if (view.platform) writer.field("platform", store::to_text(*view.platform));
  writer.field_if_present("platform_channel_name", view.platform_channel_name)
      .field("mirrored", view.mirrored)
      .field("created_at", view.created_at)
      .field("updated_at", view.updated_at);
  return writer.finish();
}

struct ChannelCall {
  domain::Caller caller;
  std::string organisation_id;
  std::string space_id;
};

Result<ChannelCall, ApiError> open_call(const AppState& state, const Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  return ChannelCall{domain::Caller{std::move(principal.user), principal.service_identity.has_value(), {}},
                     std::string(request.path_param("organisation_id").value_or("")),
                     std::string(request.path_param("space_id").value_or(""))};
}

template <class T>
Result<T, ApiError> answer_of(domain::SpaceResult<T> result) {
  if (!result) return fail(channel_read_error(result.error()));
  return std::move(*result);
}

Result<Response, ApiError> list_channels(const ChannelRouteSettings& settings, const AppState& state,
                                         Request& request) {
  const ChannelCall call = RUK_TRY(open_call(state, request));
  const auto views = RUK_TRY(answer_of(
      ::ruk::channels::list_space_channels(settings.services, call.caller, call.organisation_id, call.space_id)));
  boost::json::array items;
  for (const auto& view : views) items.push_back(channel_object(view));
  return Response::json(200, boost::json::serialize(boost::json::object{{"items", std::move(items)}}));
}

Result<Response, ApiError> get_channel(const ChannelRouteSettings& settings, const AppState& state, Request& request) {
  const ChannelCall call = RUK_TRY(open_call(state, request));
  const std::string channel_id(request.path_param("channel_id").value_or(""));
  const auto view = RUK_TRY(answer_of(::ruk::channels::get_space_channel(settings.services, call.caller,
                                                                         call.organisation_id, call.space_id,
                                                                         channel_id)));
  return Response::json(200, channel_json(view));
}

}  // namespace

std::string channel_json(const ChannelView& view) { return boost::json::serialize(channel_object(view)); }

ApiError channel_read_error(const domain::SpaceError& error) {
  ApiError mapped;
  if (const auto* missing = error.as<domain::NotFound>()) {
    mapped = not_found_error(missing->noun);
  } else if (const auto* refusal = error.as<domain::Refusal>()) {
    mapped = new_api_error(refusal->status, refusal->code, refusal->message);
  } else if (const auto* invalid = error.as<domain::InvalidInput>()) {
    mapped = validation_error(invalid->field, invalid->reason, invalid->message);
  } else if (const auto* store_error = error.as<store::StoreError>()) {
    mapped = api_error_from_store_error(*store_error);
  } else {
    mapped = internal_error(error.message());
  }
  if (!mapped.is_transient() && mapped.status != 401 && mapped.status != 403 && mapped.status != 404)
    mapped.status = 500;
  return mapped;
}

RouteGroup channel_routes(std::shared_ptr<const ChannelRouteSettings> settings) {
  using Handler = Result<Response, ApiError> (*)(const ChannelRouteSettings&, const AppState&, Request&);
  const std::string base = "/v1/organisations/{organisation_id}/spaces/{space_id}/channels";
  auto route = [&](std::string path, std::string op, std::string summary, Handler handler) {
    return Route{RouteMeta{"GET", std::move(path), std::move(op), std::move(summary), {"channels"}, {401, 403, 404},
                           std::nullopt},
                 [settings, handler](const AppState& state, Request& request) {
                   return handler(*settings, state, request);
                 }};
  };
  return RouteGroup{
      route(base, "listChannels", "The space's channels.", list_channels),
      route(base + "/{channel_id}", "getChannel", "A channel the caller reads.", get_channel),
  };
}

}  // namespace ruk::api::channels
