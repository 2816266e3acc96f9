// The spaces of an organisation: GET and POST /spaces, GET and DELETE /spaces/{space_id}, the
// archive and unarchive actions, the storage usage and the deleted spaces with their restore.
#include <boost/json/array.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/guards.hpp"
#include "ruk/api/http/handler_builders.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/api/http/query.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/spaces/space_calls.hpp"
#include "ruk/api/http/spaces/space_handlers.hpp"
#include "ruk/api/http/view_writer.hpp"
#include "ruk/core/domain/space_deletion.hpp"
#include "ruk/core/domain/space_listing.hpp"
#include "ruk/core/domain/spaces.hpp"

namespace ruk::api::spaces {

namespace {

std::string path_param(const Request& request, std::string_view name) {
  return std::string(request.path_param(name).value_or(""));
}

struct SpaceCall {
  domain::Caller caller;
  std::string organisation_id;
  std::string workspace_id;
};

Result<SpaceCall, ApiError> open_call(const AppState& state, Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  return SpaceCall{caller_of(state, principal), path_param(request, "organisation_id"),
                   path_param(request, "space_id")};
}

// Who may create a space, and set its flags.
Result<void, ApiError> check_space_creation(const Principal& principal, const std::string& organisation_id,
                                            const CreateWorkspace& body) {
  auto refuse = [](std::string message) { return fail(new_api_error(403, "forbidden", std::move(message))); };
  if (principal.organisation_id() != organisation_id) return refuse("only the organisation's own members create spaces");
  if (principal.is_service_identity()) return refuse("service identities don't create spaces");
  const auto role = principal.user.role;
  if (role == store::Role::kOwner || role == store::Role::kAdmin) return {};
  if (!principal.organisation.members_create_workspaces) return refuse("only organisation owners and admins create spaces");
  if (body.auto_join || body.add_creator == false) {
    return refuse("only organisation owners and admins set auto_join or add_creator");
  }
  return {};
}

Response workspace_answer(std::uint16_t status, const domain::WorkspaceView& view) {
  Response response = json_of(status, workspace_json(view));
  return response;
}

}  // namespace

Result<Response, ApiError> get_storage_usage(const SpacesSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call(state, request));
  auto usage = RUK_TRY(answer_of(domain::storage_usage(*settings.services, call.caller, call.organisation_id)));
  boost::json::array spaces;
  for (const auto& space : usage.workspaces) {
    spaces.push_back(ViewWriter()
                         .field("workspace_id", space.workspace_id)
                         .field("used_bytes", space.used_bytes)
                         .field("versions", space.versions)
                         .finish_in_order());
  }
  return json_of(200, ViewWriter()
                          .field("used_bytes", usage.used_bytes)
                          .field("workspaces", boost::json::value(std::move(spaces)))
                          .finish_in_order());
}

Result<Response, ApiError> list_spaces(const SpacesSettings& settings, const AppState& state, Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  static constexpr std::array<std::string_view, 3> kQuery{"include_archived", "cursor", "limit"};
  auto query = QueryReader::from_request(request, kQuery);
  const bool include_archived = RUK_TRY(query.optional_bool("include_archived")).value_or(false);
  auto cursor = RUK_TRY(query.optional_string("cursor"));
  auto limit = RUK_TRY(query.optional_u32("limit"));
  auto listed = RUK_TRY(answer_of(domain::list_spaces(*settings.services, caller_of(state, principal),
                                                      path_param(request, "organisation_id"), include_archived,
                                                      page_reader(std::move(cursor), limit))));
  boost::json::array items;
  for (const auto& view : listed.items) items.push_back(workspace_json(view));
  boost::json::object page;
  page["items"] = std::move(items);
  if (listed.next_key) page["next_cursor"] = encode_page_cursor(*listed.next_key);
  return json_of(200, page);
}

Result<Response, ApiError> create_space(const SpacesSettings& settings, const AppState& state, Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  auto body = RUK_TRY(json_body<CreateWorkspace>(request));
  const std::string organisation_id = path_param(request, "organisation_id");
  RUK_CHECK(require_path_organisation(principal, organisation_id));
  RUK_CHECK(check_space_creation(principal, organisation_id, body));
  domain::NewSpace space;
  space.name = std::move(body.name);
  space.description = std::move(body.description);
  space.colour = std::move(body.colour);
  space.auto_join = body.auto_join;
  space.add_creator = body.add_creator.value_or(true);
  auto created = RUK_TRY(answer_of(
      domain::create_space(*settings.services, caller_of(state, principal), organisation_id, space, true)));
  return workspace_answer(201, created);
}

Result<Response, ApiError> get_space(const SpacesSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call(state, request));
  auto view = RUK_TRY(
      answer_of(domain::get_space(*settings.services, call.caller, call.organisation_id, call.workspace_id)));
  Response response = workspace_answer(200, view);
  response.headers.set("etag", revision_etag(view.revision));
  return response;
}

Result<Response, ApiError> delete_space(const SpacesSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call(state, request));
  std::optional<std::string> if_match;
  if (auto header = request.headers.get("if-match")) if_match = std::string(*header);
  auto outcome = RUK_TRY(answer_of(
      domain::delete_space(*settings.services, call.caller, call.organisation_id, call.workspace_id, if_match)));
  if (auto* changed = std::get_if<domain::SpaceChanged>(&outcome)) {
    return fail(precondition_failed_error(workspace_json(changed->current)));
  }
  return json_of(200, deleted_workspace_json(std::get<domain::DeletedWorkspaceView>(outcome)));
}

Result<Response, ApiError> list_deleted_spaces(const SpacesSettings& settings, const AppState& state,
                                               Request& request) {
  auto call = RUK_TRY(open_call(state, request));
  auto deleted =
      RUK_TRY(answer_of(domain::list_deleted_spaces(*settings.services, call.caller, call.organisation_id)));
  boost::json::array items;
  for (const auto& view : deleted) items.push_back(deleted_workspace_json(view));
  return json_of(200, boost::json::object{{"items", std::move(items)}});
}

Result<Response, ApiError> restore_space(const SpacesSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call(state, request));
  auto view = RUK_TRY(
      answer_of(domain::restore_space(*settings.services, call.caller, call.organisation_id, call.workspace_id)));
  return workspace_answer(200, view);
}

Result<Response, ApiError> archive_space(const SpacesSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call(state, request));
  auto view = RUK_TRY(answer_of(
      domain::archive_space(*settings.services, call.caller, call.organisation_id, call.workspace_id, true)));
  return workspace_answer(200, view);
}

Result<Response, ApiError> unarchive_space(const SpacesSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call(state, request));
  auto view = RUK_TRY(answer_of(
      domain::archive_space(*settings.services, call.caller, call.organisation_id, call.workspace_id, false)));
  return workspace_answer(200, view);
}

}  // namespace ruk::api::spaces
