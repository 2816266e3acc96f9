// The signed-in person's own view: GET and PATCH /v1/me, PUT and DELETE /v1/me/avatar. Every answer
// is `Me`: the person, their organisation, how the installation signs people in and what it has
// switched on.
#include <boost/json/object.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/api/http/organisations/organisations_routes.hpp"
#include "ruk/api/http/people/people_call.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/spaces/space_calls.hpp"
#include "ruk/api/http/view_writer.hpp"
#include "ruk/core/domain/images.hpp"
#include "ruk/core/domain/own_profile.hpp"
#include "ruk/core/domain/release_gate.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/domain/user_views.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/identity/me_view.hpp"

namespace ruk::api::people {

using spaces::answer_of;
using spaces::caller_of;

namespace {

// The body of updateMe: a `locale` sent as null clears the language, a `display_name` sent as
// null changes nothing.
struct UpdateMe {
  domain::ProfileChange change;
  static constexpr std::array<std::string_view, 2> kFields{"locale", "display_name"};
  static Result<UpdateMe, std::string> from_json(const boost::json::value& value) {
    auto reader = RUK_TRY(ObjectReader::open(value, "struct UpdateMe", kFields));
    UpdateMe body;
    if (const auto* locale = reader.raw("locale"); locale != nullptr && !locale->is_null()) {
      static constexpr std::array<std::string_view, 7> kCodes{"en", "de", "fr", "es", "it", "el", "hu"};
      auto parsed = locale->is_string() ? store::enum_from_text<store::Locale>(std::string_view(locale->get_string()))
                                        : std::nullopt;
      if (!parsed) {
        if (!locale->is_string()) return fail("locale: " + invalid_type(*locale, "enum Locale"));
        return fail("locale: unknown variant `" + std::string(locale->get_string()) + "`, " + expected_one_of(kCodes));
      }
      body.change.locale = std::optional<store::Locale>(*parsed);
    } else if (locale != nullptr) {
      body.change.locale = std::optional<store::Locale>();
    }
    body.change.display_name = RUK_TRY(reader.optional_string("display_name"));
    return body;
  }
};

bool gate_open(const AppState& state) {
  if (!state.release_gate) return false;
  auto open = state.release_gate->release_gate_open();
  return open && *open;  // a failing question counts as closed
}

boost::json::object features_json(const PeopleSettings& settings, const AppState& state, bool local) {
  const FeatureSettings& f = settings.features;
  const bool gate = gate_open(state);
  const bool flows = f.workflows && !local;
  ViewWriter w;
  w.field("conversations_people", gate)
      .field("conversations_channels", f.conversations_channels && gate)
      .field("conversations_asks", f.conversations_asks && gate)
      .field("conversations_mirror", f.conversations_mirror && f.conversations_channels && gate)
      .field("workflows", flows)
      .field("workflows_connections", flows && f.workflows_connections)
      .field("workflows_authoring", flows && f.workflows_authoring)
      .field("workflows_extended", flows && f.workflows_extended)
      .field("workflows_paths", flows && f.workflows_paths)
      .field("sandbox", f.sandbox_ready ? f.sandbox_ready() : false)
      .field("inbound_email", f.inbound_email && f.workflows)
      .field("connectors", f.connectors)
      .field("integrations", f.integrations)
      .field("collections", f.collections && !local);
  return w.finish_in_order();
}

// `Me` for the principal: reads that fail degrade to the principal's own records or to false.
Response me_answer(const PeopleSettings& settings, const AppState& state, const Principal& principal) {
  const domain::SpaceServices& services = *settings.services;
  auto user = domain::user_view_with_scim_flags(services, principal.user);
  const domain::UserView user_view = user ? *user : domain::user_view_from_record(principal.user, services.settings);
  auto scim = services.neighbours->find_scim_user(principal.organisation_id(), principal.user.id);
  const bool local = settings.identity->settings.mode == identity::AuthMode::kLocal;
  boost::json::object me;
  me["user"] = spaces::user_json(user_view);
  me["organisation"] = spaces::organisation_json(services.settings, principal.organisation);
  me["platform_admin"] = principal.user.platform_admin && !principal.is_service_identity();
  me["auth"] = identity::auth_view(*settings.identity);
  me["features"] = features_json(settings, state, local);
  me["name_is_placeholder"] =
      scim.has_value() && identity::name_is_placeholder(*settings.identity, principal.user, *scim);
  return spaces::json_of(200, me);
}

Principal with_user(Principal principal, store::UserRecord user) {
  principal.user = std::move(user);
  return principal;
}

}  // namespace

Result<Response, ApiError> get_me(const PeopleSettings& settings, const AppState& state, Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  return me_answer(settings, state, principal);
}

Result<Response, ApiError> update_me(const PeopleSettings& settings, const AppState& state, Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  auto body = RUK_TRY(json_body<UpdateMe>(request));
  auto user = RUK_TRY(answer_of(domain::update_own_profile(*settings.services, caller_of(state, principal),
                                                           settings.identity->settings.mode, body.change)));
  return me_answer(settings, state, with_user(std::move(principal), std::move(user)));
}

Result<Response, ApiError> set_my_avatar(const PeopleSettings& settings, const AppState& state, Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  std::string bytes = RUK_TRY(organisations::read_image_body(request));
  auto image = RUK_TRY(organisations::store_uploaded_image(*settings.images, principal.organisation_id(),
                                                           domain::AssetKind::kAvatars, std::move(bytes)));
  auto user = RUK_TRY(answer_of(domain::set_user_avatar_ref(*settings.services, caller_of(state, principal), image)));
  return me_answer(settings, state, with_user(std::move(principal), std::move(user)));
}

Result<Response, ApiError> remove_my_avatar(const PeopleSettings& settings, const AppState& state, Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  auto user = RUK_TRY(
      answer_of(domain::set_user_avatar_ref(*settings.services, caller_of(state, principal), std::nullopt)));
  return me_answer(settings, state, with_user(std::move(principal), std::move(user)));
}

}  // namespace ruk::api::people
