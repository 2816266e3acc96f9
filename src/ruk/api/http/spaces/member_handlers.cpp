// The members of a space: GET and POST /members, POST /members/batch, PATCH and DELETE
// /members/{user_id}, and POST /self-join.
#include <boost/json/array.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/query.hpp"
#include "ruk/api/http/request_body.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/spaces/member_bodies.hpp"
#include "ruk/api/http/spaces/space_calls.hpp"
#include "ruk/api/http/spaces/space_handlers.hpp"
#include "ruk/api/http/view_writer.hpp"
#include "ruk/core/domain/member_changes.hpp"

namespace ruk::api::spaces {

RUK_REQUEST_BODY_CODEC(AddWorkspaceMember);
RUK_REQUEST_BODY_CODEC(AddWorkspaceMembers);
RUK_REQUEST_BODY_CODEC(UpdateWorkspaceMember);
RUK_REQUEST_BODY_CODEC(SelfJoin);

namespace {

struct MemberCall {
  domain::Caller caller;
  std::string organisation_id;
  std::string workspace_id;
};

Result<MemberCall, ApiError> open_call(const AppState& state, Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  return MemberCall{caller_of(state, principal), std::string(request.path_param("organisation_id").value_or("")),
                    std::string(request.path_param("space_id").value_or(""))};
}

std::string_view status_text(domain::AddMemberStatus status) {
  switch (status) {
    case domain::AddMemberStatus::kAdded: return "added";
    case domain::AddMemberStatus::kAlreadyMember: return "already_member";
    case domain::AddMemberStatus::kNotAllowed: return "not_allowed";
  }
  return "not_allowed";
}

}  // namespace

Result<Response, ApiError> list_space_members(const SpacesSettings& settings, const AppState& state,
                                              Request& request) {
  auto call = RUK_TRY(open_call(state, request));
  static constexpr std::array<std::string_view, 2> kQuery{"cursor", "limit"};
  auto query = QueryReader::from_request(request, kQuery);
  auto cursor = RUK_TRY(query.optional_string("cursor"));
  auto limit = RUK_TRY(query.optional_u32("limit"));
  auto page = RUK_TRY(answer_of(domain::list_space_members(*settings.services, call.caller, call.organisation_id,
                                                           call.workspace_id, page_reader(std::move(cursor), limit))));
  boost::json::array items;
  for (const auto& member : page.items) items.push_back(member_json(member));
  boost::json::object out;
  out["items"] = std::move(items);
  if (page.next_key) out["next_cursor"] = encode_page_cursor(*page.next_key);
  return json_of(200, out);
}

Result<Response, ApiError> add_space_member(const SpacesSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call(state, request));
  auto body = RUK_TRY(json_body<AddWorkspaceMember>(request));
  auto member = RUK_TRY(answer_of(domain::add_space_member(*settings.services, call.caller, call.organisation_id,
                                                           call.workspace_id, body.user_id, body.workspace_role)));
  return json_of(201, member_json(member));
}

Result<Response, ApiError> add_space_members(const SpacesSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call(state, request));
  auto body = RUK_TRY(json_body<AddWorkspaceMembers>(request));
  auto results = RUK_TRY(answer_of(domain::add_space_members(*settings.services, call.caller, call.organisation_id,
                                                             call.workspace_id, body.user_ids, body.workspace_role)));
  boost::json::array out;
  for (const auto& result : results) {
    ViewWriter w;
    w.field("user_id", result.user_id).field("status", status_text(result.status));
    w.field_if_present("reason", result.reason);
    if (result.member) w.field("member", member_json(*result.member));
    out.push_back(w.finish_in_order());
  }
  return json_of(200, boost::json::object{{"results", std::move(out)}});
}

Result<Response, ApiError> update_space_member(const SpacesSettings& settings, const AppState& state,
                                               Request& request) {
  auto call = RUK_TRY(open_call(state, request));
  auto body = RUK_TRY(json_body<UpdateWorkspaceMember>(request));
  auto member = RUK_TRY(answer_of(domain::change_member_role(
      *settings.services, call.caller, call.organisation_id, call.workspace_id,
      std::string(request.path_param("user_id").value_or("")), body.workspace_role)));
  return json_of(200, member_json(member));
}

Result<Response, ApiError> remove_space_member(const SpacesSettings& settings, const AppState& state,
                                               Request& request) {
  auto call = RUK_TRY(open_call(state, request));
  RUK_CHECK(answer_of(domain::remove_space_member(*settings.services, call.caller, call.organisation_id,
                                                  call.workspace_id,
                                                  std::string(request.path_param("user_id").value_or("")))));
  return Response::empty(204);
}

Result<Response, ApiError> self_join_space(const SpacesSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call(state, request));
  auto body = RUK_TRY(json_body<SelfJoin>(request));
  auto member = RUK_TRY(answer_of(domain::self_join_space(*settings.services, call.caller, call.organisation_id,
                                                          call.workspace_id, body.workspace_role, body.reason)));
  return json_of(201, member_json(member));
}

}  // namespace ruk::api::spaces
