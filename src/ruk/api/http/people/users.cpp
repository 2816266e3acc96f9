// The people of an organisation: GET and POST /v1/organisations/{organisation_id}/users.
#include <boost/json/array.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/auth/auth_errors.hpp"
#include "ruk/api/http/auth/step_up_guard.hpp"
#include "ruk/api/http/guards.hpp"
#include "ruk/api/http/people/people_call.hpp"
#include "ruk/api/http/query.hpp"
#include "ruk/api/http/request_body.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/spaces/space_calls.hpp"
#include "ruk/core/domain/organisation_people.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/domain/user_invites.hpp"

namespace ruk::api::people {

// The body of createUser.
struct CreateUser {
  std::string email;
  std::string display_name;
  store::Role role = store::Role::kMember;
  std::optional<std::string> locale;
  static Result<CreateUser, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(CreateUser, email, display_name, role, locale);
RUK_REQUEST_BODY_CODEC(CreateUser);

using spaces::answer_of;
using spaces::caller_of;

Result<Response, ApiError> list_users(const PeopleSettings& settings, const AppState& state, Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  static constexpr std::array<std::string_view, 3> kQuery{"q", "cursor", "limit"};
  auto query = QueryReader::from_request(request, kQuery);
  auto search = RUK_TRY(query.optional_string("q"));
  auto cursor = RUK_TRY(query.optional_string("cursor"));
  auto limit = RUK_TRY(query.optional_u32("limit"));
  auto page = RUK_TRY(answer_of(domain::list_users(*settings.services, caller_of(state, principal),
                                                   std::string(request.path_param("organisation_id").value_or("")),
                                                   search, spaces::page_reader(std::move(cursor), limit))));
  boost::json::array items;
  for (const auto& user : page.items) items.push_back(spaces::user_json(user));
  boost::json::object out;
  out["items"] = std::move(items);
  if (page.next_key) out["next_cursor"] = encode_page_cursor(*page.next_key);
  return spaces::json_of(200, out);
}

Result<Response, ApiError> create_user(const PeopleSettings& settings, const AppState& state, Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  auto body = RUK_TRY(json_body<CreateUser>(request));
  const std::string organisation_id(request.path_param("organisation_id").value_or(""));
  RUK_CHECK(require_organisation_admin(principal, organisation_id));
  if (!settings.services->capabilities().members) {
    return fail(auth::identity_error_to_api_error(identity::IdentityError::unsupported("adding people")));
  }
  // Granting the admin or owner role asks for a fresh confirmation; a member doesn't.
  if (body.role != store::Role::kMember) RUK_CHECK(auth::require_step_up(state, principal));
  auto created = RUK_TRY(answer_of(domain::create_invited_user(
      *settings.services, caller_of(state, principal), organisation_id,
      domain::CreateUser{std::move(body.email), std::move(body.display_name), body.role, std::move(body.locale)})));
  return spaces::json_of(201, spaces::user_json(created));
}

}  // namespace ruk::api::people
