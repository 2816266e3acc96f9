#include <boost/json.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/openapi/responses.hpp"
#include "ruk/api/http/notifications/notifications_routes.hpp"
#include "ruk/api/http/query.hpp"
#include "ruk/api/http/store_errors.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/domain/area_events.hpp"
#include "ruk/core/domain/notification_settings.hpp"
#include "ruk/core/vault/derived_keys.hpp"
#include "ruk/core/vault/sealed_box.hpp"

namespace ruk::api::notifications {
namespace {

struct UnsubscribeToken {
  std::string organisation_id;
  std::string user_id;
  std::string what;  // "digest", "weekly_digest" or a notification kind
};

// The compact JSON {"o","u","k"} (or the array [o, u, k]); unknown keys skipped, a repeated key
// or anything after the value refused (the strict reader).
std::optional<UnsubscribeToken> token_of(std::string_view plaintext) {
  auto parsed = json::parse(plaintext);
  if (!parsed) return std::nullopt;
  std::array<const boost::json::value*, 3> fields{};
  if (parsed->is_array()) {
    const auto& a = parsed->get_array();
    if (a.size() != 3) return std::nullopt;
    fields = {&a[0], &a[1], &a[2]};
  } else if (parsed->is_object()) {
    const auto& o = parsed->get_object();
    fields = {o.if_contains("o"), o.if_contains("u"), o.if_contains("k")};
  } else {
    return std::nullopt;
  }
  UnsubscribeToken token;
  std::string* out[] = {&token.organisation_id, &token.user_id, &token.what};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i] == nullptr || !fields[i]->is_string()) return std::nullopt;
    *out[i] = std::string(fields[i]->get_string());
  }
  return token;
}

ApiError invalid_link() { return validation_error("token", "invalid_link", "this unsubscribe link is invalid"); }

Result<Response, ApiError> unsubscribe(const NotificationsRouteSettings& settings, const AppState& state,
                                       Request& request) {
  const std::string_view fields[] = {"token"};
  const auto query = QueryReader::from_request(request, fields);
  auto text = RUK_TRY(query.optional_string("token"));
  if (!text) return fail(api_error_from_query_rejection("missing field `token`"));

  const auto& keys = state.core.mail_worker_keys;
  if (!keys) return fail(new_api_error(500, "internal", "an internal error occurred"));
  auto plaintext = vault::open_sealed_value(keys->unsubscribe_tokens, *text, kUnsubscribeTokenLabel);
  if (!plaintext) return fail(invalid_link());
  auto token = token_of(*plaintext);
  if (!token) return fail(invalid_link());

  domain::UnsubscribeTarget target = domain::UnsubscribeTarget::kKind;
  std::optional<store::NotificationKind> kind;
  if (token->what == "digest") {
    target = domain::UnsubscribeTarget::kDailyDigest;
  } else if (token->what == "weekly_digest") {
    target = domain::UnsubscribeTarget::kWeeklyDigest;
  } else if (!(kind = store::enum_from_text<store::NotificationKind>(token->what))) {
    return fail(invalid_link());
  }

  // Read, change and write in one store transaction, so an opt-out is never lost to a change
  // made meanwhile (it would keep mailing someone who asked to stop).
  auto updated = state.core.stores.people_store->update_user_profile(
      token->organisation_id, token->user_id,
      [&](store::UserProfileRecord& profile) -> std::optional<std::vector<store::OutboxEvent>> {
        if (!domain::apply_unsubscribe(profile.notifications, target, kind)) return std::nullopt;
        profile.updated_at = settings.clock->now();
        return std::vector<store::OutboxEvent>{
            domain::profile_updated_event(token->organisation_id, token->user_id, {"notifications"})};
      });
  if (!updated) return fail(api_error_from_store_error(updated.error()));
  return Response::empty(204);
}

}  // namespace

std::vector<RouteGroup> unsubscribe_routes(std::shared_ptr<const NotificationsRouteSettings> settings) {
  using namespace openapi;
  return {RouteGroup(declare("POST", "/v1/public/notifications/unsubscribe")
                         .id("unsubscribeFromNotificationEmails")
                         .tag("auth")
                         .summary("Stops the notification e-mails a one-click unsubscribe link names.")
                         .open()
                         .query("token", string_schema())
                         .responses({standard_503(), bare_answer(204, "Unsubscribed"),
                                     error_answer(400, "`invalid_query`"),
                                     error_answer(422, "`validation_failed`: the link is invalid"), standard_500()})
                         .handled_by(notifications_handler(settings, unsubscribe)))};
}

}  // namespace ruk::api::notifications
