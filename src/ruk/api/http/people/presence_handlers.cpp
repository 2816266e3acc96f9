// Presence: a client of the caller reporting in (PUT /me/presence) and who of a space's members
// is around (GET /spaces/{space_id}/presence).
#include <boost/json/array.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/guards.hpp"
#include "ruk/api/http/people/people_call.hpp"
#include "ruk/api/http/request_body.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/spaces/space_calls.hpp"
#include "ruk/api/http/value_checks.hpp"
#include "ruk/api/http/view_writer.hpp"
#include "ruk/core/domain/space_access.hpp"
#include "ruk/core/domain/space_presence.hpp"

namespace ruk::api::people {

// The body of setMyPresence.
struct PresenceBeat {
  std::string client_id;
  store::ClientPresence state = store::ClientPresence::kOffline;
  static Result<PresenceBeat, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(PresenceBeat, client_id, state);
RUK_REQUEST_BODY_CODEC(PresenceBeat);

using spaces::answer_of;

namespace {

bool by_api_key(const Principal& principal) {
  return principal.service_identity.has_value() && !principal.service_identity->key_details.empty();
}

std::string_view presence_word(domain::MemberPresenceState state) {
  switch (state) {
    case domain::MemberPresenceState::kActive: return "active";
    case domain::MemberPresenceState::kAway: return "away";
    case domain::MemberPresenceState::kDoNotDisturb: return "do_not_disturb";
  }
  return "active";
}

}  // namespace

Result<Response, ApiError> set_my_presence(const PeopleSettings& settings, const AppState& state, Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  const std::string organisation_id(request.path_param("organisation_id").value_or(""));
  auto beat = RUK_TRY(json_body<PresenceBeat>(request));
  RUK_CHECK(answer_of(domain::require_people_features(*settings.services, by_api_key(principal))));
  RUK_CHECK(require_path_organisation(principal, organisation_id));
  RUK_CHECK(check_presence_client_id(beat.client_id));
  RUK_CHECK(answer_of(domain::record_presence_heartbeat(*settings.services, organisation_id, principal.user.id,
                                                         beat.client_id, beat.state)));
  return Response::empty(204);
}

Result<Response, ApiError> list_space_presence(const PeopleSettings& settings, const AppState& state,
                                               Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  const std::string organisation_id(request.path_param("organisation_id").value_or(""));
  const std::string space_id(request.path_param("space_id").value_or(""));
  RUK_CHECK(answer_of(domain::require_people_features(*settings.services, by_api_key(principal))));
  auto access = RUK_TRY(answer_of(domain::require_space_access(
      *settings.services, spaces::caller_of(state, principal), organisation_id, space_id,
      domain::SpaceAccess::kViewDetails)));
  // An owner or administrator who never joined the space may see it, but not who is around in it.
  if (!access.facts.space_role) return fail(not_found_error("space"));
  auto items = RUK_TRY(answer_of(domain::space_presence_list(*settings.services, organisation_id, space_id)));
  boost::json::array out;
  for (const auto& item : items) {
    ViewWriter w;
    w.field("user_id", item.user_id).field("presence", presence_word(item.presence));
    out.push_back(w.finish_in_order());
  }
  return spaces::json_of(200, boost::json::object{{"items", std::move(out)}});
}

}  // namespace ruk::api::people
