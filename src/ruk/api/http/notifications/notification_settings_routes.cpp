#include <boost/json.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/openapi/responses.hpp"
#include "ruk/api/http/notifications/notifications_routes.hpp"
#include "ruk/api/http/notifications/person_guard.hpp"
#include "ruk/api/http/request_body.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/store_errors.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/domain/notification_settings.hpp"
#include "ruk/core/store/chat_store.hpp"

namespace ruk::api::notifications {
namespace {

constexpr std::string_view kPath = "/v1/organisations/{organisation_id}/me/notification-settings";

// Enumerations are read as their word, or as a map whose single key is the word and whose value is
// null (the form some clients write enumerations in).
std::string found_kind(const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::null: return "null";
    case boost::json::kind::bool_: return std::string("boolean `") + (v.get_bool() ? "true" : "false") + "`";
    case boost::json::kind::int64: return "integer `" + std::to_string(v.get_int64()) + "`";
    case boost::json::kind::uint64: return "integer `" + std::to_string(v.get_uint64()) + "`";
    case boost::json::kind::double_: return "floating point";
    case boost::json::kind::string: return "string";
    case boost::json::kind::array: return "sequence";
    case boost::json::kind::object: return "map";
  }
  return "value";
}

template <class E>
std::optional<E> worded(json::FieldReader& reader, std::string_view key, const boost::json::value& v) {
  if (v.is_string()) return reader.enum_value<E>(key, v);
  const auto refuse = [&](std::string inner) {
    reader.fault(reader.dialect().nested(key, inner));
    return std::optional<E>();
  };
  if (!v.is_object()) return refuse("invalid type: " + found_kind(v) + ", expected string or map");
  const auto& map = v.get_object();
  if (map.empty()) return refuse("invalid length 0, expected an enum without a variant");
  if (map.size() > 1) return refuse("invalid length " + std::to_string(map.size()) + ", expected map with a single key");
  const auto& [word, value] = *map.begin();
  if (!value.is_null()) return refuse("invalid type: " + found_kind(value) + ", expected unit");
  return reader.enum_value<E>(key, boost::json::value(word));
}

template <class E>
void read_optional_worded(json::FieldReader& reader, std::string_view key, std::optional<E>& out) {
  const boost::json::value* v = reader.slot(key);
  if (v == nullptr || v->is_null()) return;
  out = worded<E>(reader, key, *v);
}

template <class E>
void read_required_worded(json::FieldReader& reader, std::string_view key, E& out) {
  const boost::json::value* v = reader.required(key, json::Want::Kind::kWord);
  if (v == nullptr) return;
  if (auto value = worded<E>(reader, key, *v)) out = *value;
}

template <class E>
void read_worded_list(json::FieldReader& reader, std::string_view key, std::optional<std::vector<E>>& out) {
  const boost::json::value* v = reader.slot(key);
  if (v == nullptr || v->is_null()) return;
  if (!v->is_array()) {
    reader.fault(reader.dialect().nested(key, "invalid type: " + found_kind(*v) + ", expected a sequence"));
    return;
  }
  std::vector<E> values;
  for (const auto& item : v->get_array()) {
    auto value = worded<E>(reader, key, item);
    if (!value) return;
    values.push_back(*value);
  }
  out = std::move(values);
}

struct UpdateNotificationLevels {
  std::optional<store::NotifyLevel> direct;
  std::optional<store::NotifyLevel> group;
  std::optional<store::NotifyLevel> shared;
  std::optional<store::NotifyLevel> channel;
};
RUK_DESCRIBE_ARRAY_OR_OBJECT_BODY(UpdateNotificationLevels, direct, group, shared, channel);
constexpr auto json_field_forms(const UpdateNotificationLevels*) {
  using L = UpdateNotificationLevels;
  constexpr auto read = read_optional_worded<store::NotifyLevel>;
  const auto p = json::Presence::kDefaultOrNull;
  return std::tuple{json::custom_field(&L::direct, read, nullptr, p), json::custom_field(&L::group, read, nullptr, p),
                    json::custom_field(&L::shared, read, nullptr, p), json::custom_field(&L::channel, read, nullptr, p)};
}

struct NotificationDelivery {
  store::NotificationKind kind = store::NotificationKind::kMention;
  store::DeliveryMethod method = store::DeliveryMethod::kInbox;
  store::DeliveryFrequency frequency = store::DeliveryFrequency::kImmediately;
};
RUK_DESCRIBE_ARRAY_OR_OBJECT_BODY(NotificationDelivery, kind, method, frequency);
constexpr auto json_field_forms(const NotificationDelivery*) {
  using D = NotificationDelivery;
  return std::tuple{json::custom_field(&D::kind, read_required_worded<store::NotificationKind>, nullptr),
                    json::custom_field(&D::method, read_required_worded<store::DeliveryMethod>, nullptr),
                    json::custom_field(&D::frequency, read_required_worded<store::DeliveryFrequency>, nullptr)};
}

// Absent keeps do not disturb as it is; null ends it.
void read_do_not_disturb(json::FieldReader& reader, std::string_view key, std::optional<std::optional<Instant>>& out) {
  const boost::json::value* value = reader.slot(key);
  if (value == nullptr) return;
  if (value->is_null()) {
    out.emplace(std::nullopt);
    return;
  }
  Instant until;
  if (reader.read(key, *value, until)) out.emplace(until);
}

struct UpdateNotificationSettings {
  std::optional<UpdateNotificationLevels> levels;
  std::optional<std::vector<store::NotificationKind>> email_off;
  std::optional<bool> daily_digest;
  std::optional<std::vector<NotificationDelivery>> delivery;
  std::optional<std::optional<Instant>> do_not_disturb_until;
  static Result<UpdateNotificationSettings, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();

  [[nodiscard]] domain::NotificationSettingsChange change() const {
    domain::NotificationSettingsChange out;
    if (levels) out.levels = {levels->direct, levels->group, levels->shared, levels->channel};
    out.email_off = email_off;
    out.daily_digest = daily_digest;
    if (delivery) {
      for (const auto& d : *delivery) out.delivery.push_back({d.kind, {d.method, d.frequency}});
    }
    out.do_not_disturb_until = do_not_disturb_until;
    return out;
  }
};
RUK_DESCRIBE_ARRAY_OR_OBJECT_BODY(UpdateNotificationSettings, levels, email_off, daily_digest, delivery, do_not_disturb_until);
constexpr auto json_field_forms(const UpdateNotificationSettings*) {
  return std::tuple{json::custom_field(&UpdateNotificationSettings::email_off,
                                       read_worded_list<store::NotificationKind>, nullptr,
                                       json::Presence::kDefaultOrNull),
                    json::custom_field(&UpdateNotificationSettings::do_not_disturb_until, read_do_not_disturb, nullptr,
                                       json::Presence::kDefaultOrNull)};
}
RUK_REQUEST_BODY_CODEC(UpdateNotificationSettings);

Result<bool, ApiError> chat_linked(const AppState& state, const std::string& organisation_id,
                                   const std::string& user_id) {
  if (!state.core.stores.chat_store) return false;
  auto links = state.core.stores.chat_store->list_links_of_user(organisation_id, user_id);
  if (!links) return fail(api_error_from_store_error(links.error()));
  return !links->empty();
}

Response settings_response(const domain::NotificationSettingsView& view) {
  boost::json::object levels;
  for (std::size_t i = 0; i < domain::kConversationKinds.size(); ++i) {
    levels[domain::kConversationKinds[i]] = store::to_text(view.levels[i]);
  }
  boost::json::array email_off;
  for (auto kind : view.email_off) email_off.emplace_back(store::to_text(kind));
  boost::json::array delivery;
  for (const auto& entry : view.delivery) {
    boost::json::object item;
    item["kind"] = store::to_text(entry.kind);
    item["method"] = store::to_text(entry.delivery.method);
    item["frequency"] = store::to_text(entry.delivery.frequency);
    delivery.push_back(std::move(item));
  }
  boost::json::object o;
  o["levels"] = std::move(levels);
  o["email_off"] = std::move(email_off);
  o["daily_digest"] = view.daily_digest;
  o["delivery"] = std::move(delivery);
  o["chat_linked"] = view.chat_linked;
  if (view.do_not_disturb_until) o["do_not_disturb_until"] = format_rfc3339(*view.do_not_disturb_until);
  return Response::json(200, json::write(o));
}

Result<Response, ApiError> get_settings(const NotificationsRouteSettings&, const AppState& state, Request& request) {
  auto caller = RUK_TRY(caller_of(state, request));
  RUK_CHECK(require_people_conversations(state));
  RUK_CHECK(require_person_in_organisation(caller.principal, caller.organisation_id));
  auto profile = state.core.stores.people_store->get_user_profile(caller.organisation_id, caller.principal.user.id);
  if (!profile) return fail(api_error_from_store_error(profile.error()));
  const bool linked = RUK_TRY(chat_linked(state, caller.organisation_id, caller.principal.user.id));
  return settings_response(domain::notification_settings_view(*profile, linked));
}

Result<Response, ApiError> update_settings(const NotificationsRouteSettings& settings, const AppState& state,
                                           Request& request) {
  auto caller = RUK_TRY(caller_of(state, request));
  auto body = RUK_TRY(json_body<UpdateNotificationSettings>(request));
  RUK_CHECK(require_people_conversations(state));
  RUK_CHECK(require_person_in_organisation(caller.principal, caller.organisation_id));
  auto profile = domain::update_notification_settings(*state.core.stores.people_store, *settings.clock,
                                                      caller.organisation_id, caller.principal.user.id, body.change());
  if (!profile) return fail(api_error_from_store_error(profile.error()));
  const bool linked = RUK_TRY(chat_linked(state, caller.organisation_id, caller.principal.user.id));
  return settings_response(domain::notification_settings_view(std::move(*profile), linked));
}

}  // namespace

std::vector<RouteGroup> notification_settings_routes(std::shared_ptr<const NotificationsRouteSettings> settings) {
  const std::string path(kPath);
  return {RouteGroup({
      declare("GET", path)
          .id("getMyNotificationSettings")
          .tag("conversations")
          .summary("Your levels per conversation kind (a conversation's own `notify` wins), the kinds you get\n"
                   "no email for, the daily digest and do not disturb.")
          .responses(openapi::notification_settings_responses())
          .handled_by(notifications_handler(settings, get_settings)),
      declare("PATCH", path)
          .id("updateMyNotificationSettings")
          .tag("conversations")
          .summary("Changes them; fields left out stay.")
          .json_body("UpdateNotificationSettings")
          .brings({"UpdateNotificationLevels", "NotificationDelivery"})
          .responses(openapi::notification_settings_responses())
          .handled_by(notifications_handler(settings, update_settings)),
  })};
}

}  // namespace ruk::api::notifications
