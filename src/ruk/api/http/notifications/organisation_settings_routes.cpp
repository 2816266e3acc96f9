#include <boost/json.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/openapi/responses.hpp"
#include "ruk/api/http/guards.hpp"
#include "ruk/api/http/notifications/notifications_routes.hpp"
#include "ruk/api/http/notifications/person_guard.hpp"
#include "ruk/api/http/request_body.hpp"
#include "ruk/api/http/store_errors.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/domain/organisation_conversation_settings.hpp"

namespace ruk::api::notifications {
namespace {

constexpr std::string_view kPath = "/v1/organisations/{organisation_id}/conversation-settings";

// Absent keeps the retention; null removes it.
void read_retention(json::FieldReader& reader, std::string_view key, std::optional<std::optional<std::uint32_t>>& out) {
  const boost::json::value* value = reader.slot(key);
  if (value == nullptr) return;
  if (value->is_null()) {
    out.emplace(std::nullopt);
    return;
  }
  std::uint32_t days = 0;
  if (reader.read(key, *value, days)) out.emplace(days);
}

struct UpdateOrganisationConversationSettings {
  std::optional<std::optional<std::uint32_t>> retention_days;
  std::optional<bool> email_previews;
  static Result<UpdateOrganisationConversationSettings, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(UpdateOrganisationConversationSettings, retention_days, email_previews);
constexpr auto json_field_forms(const UpdateOrganisationConversationSettings*) {
  return std::tuple{json::custom_field(&UpdateOrganisationConversationSettings::retention_days, read_retention, nullptr,
                                       json::Presence::kDefaultOrNull)};
}
RUK_REQUEST_BODY_CODEC(UpdateOrganisationConversationSettings);

// The gate, then API keys, then the admin or owner role.
Result<void, ApiError> require_settings_admin(const AppState& state, const Caller& caller) {
  RUK_CHECK(require_people_conversations(state));
  if (caller.principal.service_identity && !caller.principal.service_identity->key_details.empty()) {
    return fail(new_api_error(403, "insufficient_scope", "API keys never invite, mention or reach people"));
  }
  return require_organisation_admin(caller.principal, caller.organisation_id);
}

Result<Response, ApiError> read_settings(const NotificationsRouteSettings& settings, const AppState& state,
                                         const Caller& caller) {
  RUK_CHECK(require_settings_admin(state, caller));
  auto record = domain::load_organisation_conversation_settings(*state.core.stores.people_store, caller.organisation_id,
                                                                settings.clock->now());
  if (!record) return fail(api_error_from_store_error(record.error()));
  boost::json::object o;
  o["retention_days"] = record->retention_days ? boost::json::value(*record->retention_days) : boost::json::value(nullptr);
  o["email_previews"] = record->email_previews;
  return Response::json(200, json::write(o));
}

Result<Response, ApiError> get_settings(const NotificationsRouteSettings& settings, const AppState& state,
                                        Request& request) {
  auto caller = RUK_TRY(caller_of(state, request));
  return read_settings(settings, state, caller);
}

Result<Response, ApiError> update_settings(const NotificationsRouteSettings& settings, const AppState& state,
                                           Request& request) {
  auto caller = RUK_TRY(caller_of(state, request));
  auto body = RUK_TRY(json_body<UpdateOrganisationConversationSettings>(request));
  RUK_CHECK(require_settings_admin(state, caller));
  auto updated = domain::update_organisation_conversation_settings(
      *state.core.stores.people_store, caller.organisation_id, caller.principal.user.id,
      {body.retention_days, body.email_previews}, settings.clock->now());
  if (!updated) {
    if (const auto* s = std::get_if<store::StoreError>(&updated.error())) return fail(api_error_from_store_error(*s));
    return fail(out_of_range_error("retention_days", 1, domain::kMaxRetentionDays));
  }
  return read_settings(settings, state, caller);
}

}  // namespace

std::vector<RouteGroup> organisation_settings_routes(std::shared_ptr<const NotificationsRouteSettings> settings) {
  const std::string path(kPath);
  return {RouteGroup({
      declare("GET", path)
          .id("getOrganisationConversationSettings")
          .tag("organisations")
          .summary("Conversation retention and whether notification emails carry previews.")
          .responses(openapi::organisation_conversation_settings_responses())
          .handled_by(notifications_handler(settings, get_settings)),
      declare("PATCH", path)
          .id("updateOrganisationConversationSettings")
          .tag("organisations")
          .summary("Changes them; each change is an audited event. Retention deletes whole conversations,\n"
                   "private ones included, the given number of days after their last message.")
          .json_body("UpdateOrganisationConversationSettings")
          .responses(openapi::organisation_conversation_settings_responses())
          .handled_by(notifications_handler(settings, update_settings)),
  })};
}

}  // namespace ruk::api::notifications
