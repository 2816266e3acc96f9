// One person of an organisation: reading them, changing or deactivating them, their pending
// invitation, and an administrator's password and second-factor resets, under
// /v1/organisations/{organisation_id}/users/{user_id}.
#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/auth/auth_errors.hpp"
#include "ruk/api/http/people/people_call.hpp"
#include "ruk/api/http/request_body.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/spaces/space_calls.hpp"
#include "ruk/core/domain/people_admin.hpp"
#include "ruk/core/domain/user_changes.hpp"
#include "ruk/core/identity/email_links.hpp"

namespace ruk::api::people {

// The body of updateUser; a field left out or null is not changed.
struct UpdateUser {
  std::optional<std::string> display_name;
  std::optional<store::Role> role;
  std::optional<store::UserStatus> status;
  static Result<UpdateUser, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(UpdateUser, display_name, role, status);
RUK_REQUEST_BODY_CODEC(UpdateUser);

using spaces::answer_of;
using spaces::caller_of;

namespace {

struct UserCall {
  domain::Caller caller;
  std::string organisation_id;
  std::string user_id;
};

Result<UserCall, ApiError> open_call(const AppState& state, Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  return UserCall{caller_of(state, principal), std::string(request.path_param("organisation_id").value_or("")),
                  std::string(request.path_param("user_id").value_or(""))};
}

}  // namespace

Result<Response, ApiError> get_user(const PeopleSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call(state, request));
  auto view = RUK_TRY(
      answer_of(domain::load_user_view(*settings.services, call.caller, call.organisation_id, call.user_id)));
  return spaces::json_of(200, spaces::user_json(view));
}

Result<Response, ApiError> update_user(const PeopleSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call(state, request));
  auto body = RUK_TRY(json_body<UpdateUser>(request));
  auto view = RUK_TRY(answer_of(domain::change_user_as_admin(
      *settings.services, call.caller, call.organisation_id, call.user_id,
      domain::UserChange{std::move(body.display_name), body.role, body.status})));
  return spaces::json_of(200, spaces::user_json(view));
}

Result<Response, ApiError> deactivate_user(const PeopleSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call(state, request));
  RUK_CHECK(answer_of(domain::change_user_as_admin(*settings.services, call.caller, call.organisation_id, call.user_id,
                                                   domain::UserChange{.status = store::UserStatus::kDeactivated})));
  return Response::empty(204);
}

Result<Response, ApiError> resend_invite(const PeopleSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call(state, request));
  RUK_CHECK(
      answer_of(domain::resend_invitation(*settings.services, call.caller, call.organisation_id, call.user_id)));
  return Response::empty(202);
}

Result<Response, ApiError> revoke_invite(const PeopleSettings& settings, const AppState& state, Request& request) {
  auto call = RUK_TRY(open_call(state, request));
  RUK_CHECK(
      answer_of(domain::revoke_invitation(*settings.services, call.caller, call.organisation_id, call.user_id)));
  return Response::empty(204);
}

Result<Response, ApiError> send_password_reset(const PeopleSettings& settings, const AppState& state,
                                               Request& request) {
  auto call = RUK_TRY(open_call(state, request));
  auto target = RUK_TRY(answer_of(
      domain::load_password_reset_target(*settings.services, call.caller, call.organisation_id, call.user_id)));
  // An organisation that turned passwords off says so before the provider's own limits.
  RUK_CHECK(auth::api_result(identity::require_sign_in_method_enabled(target.organisation)));
  RUK_CHECK(auth::api_result(
      identity::send_password_reset_link(*settings.identity, target.organisation, target.user, call.caller.user_id())));
  return Response::empty(202);
}

Result<Response, ApiError> reset_user_second_factors(const PeopleSettings& settings, const AppState& state,
                                                     Request& request) {
  auto call = RUK_TRY(open_call(state, request));
  RUK_CHECK(
      answer_of(domain::reset_second_factors(*settings.services, call.caller, call.organisation_id, call.user_id)));
  return Response::empty(204);
}

}  // namespace ruk::api::people
