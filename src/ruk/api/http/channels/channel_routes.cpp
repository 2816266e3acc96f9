#include "ruk/api/http/channels/channel_routes.hpp"

#include <boost/json/array.hpp>
#include <boost/json/serialize.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/request_body.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/store_errors.hpp"
#include "ruk/api/http/view_writer.hpp"
#include "ruk/api/openapi/responses.hpp"
#include "ruk/core/channels/channel_changes.hpp"
#include "ruk/core/channels/channel_members.hpp"
#include "ruk/core/channels/channel_pins.hpp"

namespace ruk::api::channels {

namespace {

using ::ruk::channels::ChannelView;

// ---- request bodies

struct CreateChannel {
  std::string name;
  std::optional<std::string> purpose;
  std::optional<std::string> membership;
  std::optional<std::string> default_agent;
  std::optional<std::vector<std::string>> members;
  static Result<CreateChannel, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(CreateChannel, name, purpose, membership, default_agent, members);
RUK_REQUEST_BODY_CODEC(CreateChannel);

// Absent keeps the default agent, null clears it.
void read_default_agent(json::FieldReader& reader, std::string_view key, std::optional<std::optional<std::string>>& out) {
  const boost::json::value* value = reader.slot(key);
  if (value == nullptr) return;
  if (value->is_null()) {
    out.emplace();
  } else if (value->is_string()) {
    out.emplace(std::string(value->get_string()));
  } else {
    reader.nested_fault(key, "invalid type: expected a string or null");
  }
}

// A level is required once the key is there: null is no level.
void read_notify(json::FieldReader& reader, std::string_view key, std::optional<std::string>& out) {
  const boost::json::value* value = reader.slot(key);
  if (value == nullptr) return;
  if (!value->is_string()) {
    reader.nested_fault(key, "invalid type: expected one of `all`, `new_posts`, `mentions`, `none`");
    return;
  }
  out = std::string(value->get_string());
}

struct UpdateChannel {
  std::optional<std::string> name;
  std::optional<std::string> purpose;
  std::optional<std::optional<std::string>> default_agent;
  std::optional<bool> archived;
  std::optional<std::string> notify;
  static Result<UpdateChannel, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(UpdateChannel, name, purpose, default_agent, archived, notify);
constexpr auto json_field_forms(const UpdateChannel*) {
  return std::tuple{json::custom_field(&UpdateChannel::default_agent, read_default_agent, nullptr),
                    json::custom_field(&UpdateChannel::notify, read_notify, nullptr)};
}
RUK_REQUEST_BODY_CODEC(UpdateChannel);

struct AddChannelMembers {
  std::vector<std::string> user_ids;
  static Result<AddChannelMembers, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(AddChannelMembers, user_ids);
RUK_REQUEST_BODY_CODEC(AddChannelMembers);

std::string member_list_json(const std::vector<store::ChannelMemberRecord>& members) {
  boost::json::array items;
  for (const auto& member : members) {
    ViewWriter writer;
    writer.field("user_id", member.user_id).field_if_present("added_by", member.added_by).field("joined_at", member.joined_at);
    items.push_back(writer.finish());
  }
  return boost::json::serialize(boost::json::object{{"items", std::move(items)}});
}

struct PinChannelFile {
  std::string file_id;
  static Result<PinChannelFile, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(PinChannelFile, file_id);
RUK_REQUEST_BODY_CODEC(PinChannelFile);

// A pinned file as the files area shows one file.
std::string pin_list_json(const std::vector<store::FileRecord>& files) {
  boost::json::array items;
  for (const auto& file : files) {
    ViewWriter writer;
    writer.field("id", file.id)
        .field("workspace_id", file.workspace_id)
        .field("parent_id", file.parent_id)
        .field("name", file.name)
        .field("size_bytes", file.size_bytes)
        .field("content_type", file.content_type)
        .field("current_version", file.current_version)
        .field_if_present("served_version", file.served_version)
        .field("revision", file.revision)
        .field("created_by", file.created_by)
        .field("created_at", file.created_at)
        .field("updated_at", file.updated_at);
    items.push_back(writer.finish());
  }
  return boost::json::serialize(boost::json::object{{"items", std::move(items)}});
}

template <class Enum>
Result<std::optional<Enum>, ApiError> enum_of(const std::optional<std::string>& text, std::string_view field,
                                              std::string_view expected) {
  if (!text) return std::optional<Enum>();
  if (auto value = store::enum_from_text<Enum>(*text)) return std::optional<Enum>(*value);
  return fail(json_type_error(std::string(field) + ": unknown variant `" + *text + "`, expected one of " +
                              std::string(expected)));
}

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

// Writes keep their conflicts and refused inputs as they are.
template <class T>
Result<T, ApiError> write_answer_of(domain::SpaceResult<T> result) {
  if (!result) return fail(channel_write_error(result.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

Result<Response, ApiError> create_channel(const ChannelRouteSettings& settings, const AppState& state,
                                          Request& request) {
  const ChannelCall call = RUK_TRY(open_call(state, request));
  const CreateChannel body = RUK_TRY(json_body<CreateChannel>(request));
  ::ruk::channels::NewChannel input{body.name, body.purpose, std::nullopt, body.default_agent,
                                    body.members.value_or(std::vector<std::string>{})};
  input.membership = RUK_TRY(enum_of<store::ChannelMembership>(body.membership, "membership",
                                                               "`open`, `invited`, `platform`"));
  const auto view = RUK_TRY(write_answer_of(::ruk::channels::create_space_channel(
      settings.services, call.caller, call.organisation_id, call.space_id, input)));
  return Response::json(201, channel_json(view));
}

Result<Response, ApiError> update_channel(const ChannelRouteSettings& settings, const AppState& state,
                                          Request& request) {
  const ChannelCall call = RUK_TRY(open_call(state, request));
  const std::string channel_id(request.path_param("channel_id").value_or(""));
  const UpdateChannel body = RUK_TRY(json_body<UpdateChannel>(request));
  ::ruk::channels::ChannelChange change{body.name, body.purpose, body.default_agent, body.archived, std::nullopt};
  change.notify =
      RUK_TRY(enum_of<store::NotifyLevel>(body.notify, "notify", "`all`, `new_posts`, `mentions`, `none`"));
  const auto view = RUK_TRY(write_answer_of(::ruk::channels::change_space_channel(
      settings.services, call.caller, call.organisation_id, call.space_id, channel_id, change)));
  return Response::json(200, channel_json(view));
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

Result<Response, ApiError> leave_channel(const ChannelRouteSettings& settings, const AppState& state, Request& request) {
  const ChannelCall call = RUK_TRY(open_call(state, request));
  RUK_CHECK(write_answer_of(::ruk::channels::leave_space_channel(
      settings.services, call.caller, call.organisation_id, call.space_id,
      std::string(request.path_param("channel_id").value_or("")),
      std::string(request.path_param("user_id").value_or("")))));
  return Response::empty(204);
}

Result<Response, ApiError> delete_channel(const ChannelRouteSettings& settings, const AppState& state,
                                          Request& request) {
  const ChannelCall call = RUK_TRY(open_call(state, request));
  RUK_CHECK(write_answer_of(::ruk::channels::delete_space_channel(
      settings.services, call.caller, call.organisation_id, call.space_id,
      std::string(request.path_param("channel_id").value_or("")))));
  return Response::empty(204);
}

Result<Response, ApiError> list_channel_members(const ChannelRouteSettings& settings, const AppState& state,
                                                Request& request) {
  const ChannelCall call = RUK_TRY(open_call(state, request));
  const auto members = RUK_TRY(answer_of(::ruk::channels::list_space_channel_members(
      settings.services, call.caller, call.organisation_id, call.space_id,
      std::string(request.path_param("channel_id").value_or("")))));
  return Response::json(200, member_list_json(members));
}

Result<Response, ApiError> add_channel_members(const ChannelRouteSettings& settings, const AppState& state,
                                               Request& request) {
  const ChannelCall call = RUK_TRY(open_call(state, request));
  const AddChannelMembers body = RUK_TRY(json_body<AddChannelMembers>(request));
  const auto members = RUK_TRY(write_answer_of(::ruk::channels::add_space_channel_members(
      settings.services, call.caller, call.organisation_id, call.space_id,
      std::string(request.path_param("channel_id").value_or("")), body.user_ids)));
  return Response::json(200, member_list_json(members));
}

std::string channel_id_of(const Request& request) { return std::string(request.path_param("channel_id").value_or("")); }

Result<Response, ApiError> list_pins(const ChannelRouteSettings& settings, const AppState& state, Request& request) {
  const ChannelCall call = RUK_TRY(open_call(state, request));
  const auto files = RUK_TRY(answer_of(::ruk::channels::list_channel_pins(settings.services, call.caller,
                                                                          call.organisation_id, call.space_id,
                                                                          channel_id_of(request))));
  return Response::json(200, pin_list_json(files));
}

Result<Response, ApiError> pin_file(const ChannelRouteSettings& settings, const AppState& state, Request& request) {
  const ChannelCall call = RUK_TRY(open_call(state, request));
  const PinChannelFile body = RUK_TRY(json_body<PinChannelFile>(request));
  const auto files = RUK_TRY(write_answer_of(::ruk::channels::pin_channel_file(
      settings.services, call.caller, call.organisation_id, call.space_id, channel_id_of(request), body.file_id)));
  return Response::json(200, pin_list_json(files));
}

Result<Response, ApiError> unpin_file(const ChannelRouteSettings& settings, const AppState& state, Request& request) {
  const ChannelCall call = RUK_TRY(open_call(state, request));
  RUK_CHECK(write_answer_of(::ruk::channels::unpin_channel_file(
      settings.services, call.caller, call.organisation_id, call.space_id, channel_id_of(request),
      std::string(request.path_param("file_id").value_or("")))));
  return Response::empty(204);
}

}  // namespace

std::string channel_json(const ChannelView& view) { return boost::json::serialize(channel_object(view)); }

namespace {

ApiError mapped_space_error(const domain::SpaceError& error) {
  ApiError mapped;
  if (const auto* missing = error.as<domain::NotFound>()) {
    mapped = not_found_error(missing->noun);
  } else if (const auto* refusal = error.as<domain::Refusal>()) {
    mapped = new_api_error(refusal->status, refusal->code, refusal->message);
  } else if (const auto* invalid = error.as<domain::InvalidInput>()) {
    mapped = invalid->field.empty() ? new_api_error(422, "validation_failed", invalid->message)
                                    : validation_error(invalid->field, invalid->reason, invalid->message);
    if (!invalid->details.empty()) {
      boost::json::object details;
      for (const auto& detail : invalid->details)
        if (const auto* n = std::get_if<std::int64_t>(&detail.value)) details[detail.key] = *n;
      mapped.details = std::move(details);
    }
  } else if (const auto* store_error = error.as<store::StoreError>()) {
    mapped = api_error_from_store_error(*store_error);
  } else {
    mapped = internal_error(error.message());
  }
  return mapped;
}

}  // namespace

ApiError channel_read_error(const domain::SpaceError& error) {
  ApiError mapped = mapped_space_error(error);
  if (!mapped.is_transient() && mapped.status != 401 && mapped.status != 403 && mapped.status != 404)
    mapped.status = 500;
  return mapped;
}

ApiError channel_write_error(const domain::SpaceError& error) {
  ApiError mapped = mapped_space_error(error);
  if (!mapped.is_transient() && mapped.status != 401 && mapped.status != 403 && mapped.status != 404 &&
      mapped.status != 409 && mapped.status != 422)
    mapped.status = 500;
  return mapped;
}

namespace {

using ChannelHandler = Result<Response, ApiError> (*)(const ChannelRouteSettings&, const AppState&, Request&);

openapi::ResponseList channel_responses(openapi::ResponseEntry success, std::initializer_list<std::uint16_t> errors) {
  openapi::ResponseList list = {openapi::standard_503(), std::move(success), openapi::standard_401()};
  for (auto status : errors) {
    switch (status) {
      case 403: list.push_back(openapi::error_answer(403, "`workspace_content_restricted`, `forbidden`, `insufficient_scope`")); break;
      case 404: list.push_back(openapi::error_answer(404, "No such space or channel the caller sees, or channels are off")); break;
      case 409: list.push_back(openapi::error_answer(409, "`channel_archived`, `channel_name_taken`, `workspace_archived`, `conflict`")); break;
      case 422: list.push_back(openapi::error_answer(422, "`validation_failed`")); break;
      default: break;
    }
  }
  list.push_back(openapi::standard_500());
  return list;
}

}  // namespace

std::vector<RouteGroup> channel_routes(std::shared_ptr<const ChannelRouteSettings> settings) {
  const std::string base = "/v1/organisations/{organisation_id}/spaces/{space_id}/channels";
  auto bound = [&](ChannelHandler handler) {
    return [settings, handler](const AppState& state, Request& request) { return handler(*settings, state, request); };
  };
  auto route = [&](std::string method, const std::string& path, std::string op, std::string summary,
                   openapi::ResponseList responses, ChannelHandler handler) {
    return declare(std::move(method), path)
        .id(std::move(op))
        .tag("channels")
        .summary(std::move(summary))
        .brings({"Channel", "ChannelList", "ChannelMemberList", "ChannelPinList"})
        .responses(responses)
        .handled_by(bound(handler));
  };
  const std::string one = base + "/{channel_id}";
  std::vector<RouteGroup> groups;
  groups.emplace_back(std::vector<Route>{
      route("GET", base, "listChannels", "The space's channels.",
            channel_responses(openapi::json_answer(200, "Open channels, the invited ones the caller belongs to, and for space admins every channel's name, by name", "ChannelList"), {403, 404}),
            list_channels),
      route("POST", base, "createChannel", "Creates an open or invited channel.",
            channel_responses(openapi::json_answer(201, "The channel; the creator is its first member", "Channel"), {403, 404, 409, 422}),
            create_channel)});
  groups.emplace_back(std::vector<Route>{
      route("GET", one, "getChannel", "A channel the caller reads.",
            channel_responses(openapi::json_answer(200, "Space admins also see an invited channel's name and member count.", "Channel"), {403, 404}),
            get_channel),
      route("PATCH", one, "updateChannel",
            "Renames, describes, archives or unarchives a channel, or sets the caller's notification level.",
            channel_responses(openapi::json_answer(200, "The channel as changed", "Channel"), {403, 404, 409, 422}),
            update_channel),
      route("DELETE", one, "deleteChannel", "Deletes a channel for good.",
            channel_responses(openapi::bare_answer(204, "Deleted"), {403, 404, 409, 422}), delete_channel)});
  groups.emplace_back(std::vector<Route>{
      route("GET", one + "/pins", "listChannelPins", "The channel's pinned files the caller can open.",
            channel_responses(openapi::json_answer(200, "The pinned files in pin order", "ChannelPinList"), {403, 404}),
            list_pins),
      route("POST", one + "/pins", "pinChannelFile", "Pins a file of the space to the channel.",
            channel_responses(openapi::json_answer(200, "The pins after the change", "ChannelPinList"), {403, 404, 409, 422}),
            pin_file)});
  groups.emplace_back(route("DELETE", one + "/pins/{file_id}", "unpinChannelFile", "Unpins a file.",
                            channel_responses(openapi::bare_answer(204, "Unpinned"), {403, 404, 409}), unpin_file));
  groups.emplace_back(std::vector<Route>{
      route("GET", one + "/members", "listChannelMembers", "The channel's members and when they joined.",
            channel_responses(openapi::json_answer(200, "Who joined (open) or belongs (invited)", "ChannelMemberList"), {403, 404}),
            list_channel_members),
      route("POST", one + "/members", "addChannelMembers",
            "Invited channels: a member invites space members. Open channels: the caller joins.",
            channel_responses(openapi::json_answer(200, "The members after the change", "ChannelMemberList"), {403, 404, 409, 422}),
            add_channel_members)});
  groups.emplace_back(route("DELETE", one + "/members/{user_id}", "leaveChannel", "Leaves the channel (your own user id).",
                            channel_responses(openapi::bare_answer(204, "Left"), {403, 404, 409, 422}), leave_channel));
  return groups;
}

}  // namespace ruk::api::channels
