#include <boost/json.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/openapi/responses.hpp"
#include "ruk/api/http/notifications/notifications_routes.hpp"
#include "ruk/api/http/notifications/person_guard.hpp"
#include "ruk/api/http/paging.hpp"
#include "ruk/api/http/query.hpp"
#include "ruk/api/http/request_body.hpp"
#include "ruk/api/http/store_errors.hpp"
#include "ruk/api/http/vocabulary.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/domain/notifications.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::api::notifications {
namespace {

constexpr std::string_view kListPath = "/v1/organisations/{organisation_id}/me/notifications";
constexpr std::string_view kItemPath = "/v1/organisations/{organisation_id}/me/notifications/{notification_id}";

struct UpdateNotification {
  bool read = false;
  static Result<UpdateNotification, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_ARRAY_OR_OBJECT_BODY(UpdateNotification, read);
RUK_REQUEST_BODY_CODEC(UpdateNotification);

// Writes members in the order given; a key holding an internal word goes first under its
// user-facing form.
class OrderedView {
 public:
  OrderedView& field(std::string_view key, boost::json::value value) {
    if (auto alias = user_facing_text(key)) object_[*alias] = value;
    object_[key] = std::move(value);
    return *this;
  }
  template <class T>
  OrderedView& field_if_present(std::string_view key, const std::optional<T>& value) {
    if (value) field(key, boost::json::value_from(*value));
    return *this;
  }
  OrderedView& time(std::string_view key, Instant t) { return field(key, boost::json::value(format_rfc3339(t))); }
  boost::json::object finish() { return std::move(object_); }

 private:
  boost::json::object object_;
};

boost::json::value optional_text(const std::optional<std::string>& text) {
  return text ? boost::json::value(*text) : boost::json::value(nullptr);
}

boost::json::value workflow_view(const store::WorkflowNotice& notice) {
  OrderedView v;
  v.field("workflow_id", boost::json::value(notice.workflow_id)).field("trigger_id", boost::json::value(notice.trigger_id));
  v.field("run_id", optional_text(notice.run_id));
  v.field("run_at", notice.run_at ? boost::json::value(format_rfc3339(*notice.run_at)) : boost::json::value(nullptr));
  v.field("failure_code", optional_text(notice.failure_code)).field("paused_reason", optional_text(notice.paused_reason));
  v.field("count", boost::json::value(notice.count));
  return v.finish();
}

boost::json::value notification_view(const store::NotificationRecord& record) {
  OrderedView v;
  v.field("id", boost::json::value(record.id)).field("kind", boost::json::value(store::to_text(record.kind)));
  v.field("workspace_id", boost::json::value(record.workspace_id));
  v.field_if_present("conversation_id", record.conversation_id).field_if_present("channel_id", record.channel_id);
  v.field_if_present("message_id", record.message_id).field_if_present("actor", record.actor);
  v.field_if_present("subject", record.subject).field_if_present("ask_id", record.ask_id);
  if (record.reply) v.field("reply", boost::json::value(true));
  if (record.workflow) v.field("workflow", workflow_view(*record.workflow));
  v.time("created_at", record.deliver_at.value_or(record.created_at));
  if (record.read_at) v.time("read_at", *record.read_at);
  return v.finish();
}

Result<std::set<std::string>, ApiError> live_space_ids(const AppState& state, const std::string& organisation_id) {
  auto spaces = state.core.stores.workspace_store->list_workspaces(organisation_id);
  if (!spaces) return fail(api_error_from_store_error(spaces.error()));
  std::set<std::string> ids;
  for (const auto& space : *spaces) {
    if (!space.deletion) ids.insert(space.id);
  }
  return ids;
}

Result<Response, ApiError> list_notifications(const NotificationsRouteSettings& settings, const AppState& state,
                                              Request& request) {
  auto caller = RUK_TRY(caller_of(state, request));
  const std::string_view fields[] = {"cursor", "limit"};
  const auto query = QueryReader::from_request(request, fields);
  auto cursor = RUK_TRY(query.optional_string("cursor"));
  auto limit = RUK_TRY(query.optional_u32("limit"));
  if (cursor && cursor->empty()) cursor.reset();
  auto page = RUK_TRY(parse_page_params(cursor, limit));
  RUK_CHECK(require_people_conversations(state));
  RUK_CHECK(require_person_in_organisation(caller.principal, caller.organisation_id));
  const Instant now = settings.clock->now();
  const auto spaces = RUK_TRY(settings.live_space_ids ? settings.live_space_ids(state, caller.organisation_id)
                                                     : live_space_ids(state, caller.organisation_id));
  auto inbox = domain::list_inbox(*state.core.stores.people_store, caller.organisation_id, caller.principal.user.id,
                                  store::PageRequest{page.cursor, page.limit}, spaces, now);
  if (!inbox) return fail(api_error_from_store_error(inbox.error()));
  boost::json::array items;
  for (const auto& record : inbox->items) items.push_back(notification_view(record));
  boost::json::object out;
  out["items"] = std::move(items);
  if (inbox->next_key) out["next_cursor"] = encode_page_cursor(*inbox->next_key);
  return Response::json(200, json::write(out));
}

Result<Response, ApiError> update_notification(const NotificationsRouteSettings& settings, const AppState& state,
                                               Request& request) {
  auto caller = RUK_TRY(caller_of(state, request));
  const std::string notification_id(request.path_param("notification_id").value_or(""));
  auto body = RUK_TRY(json_body<UpdateNotification>(request));
  RUK_CHECK(require_people_conversations(state));
  RUK_CHECK(require_person_in_organisation(caller.principal, caller.organisation_id));
  auto record = domain::mark_notification(*state.core.stores.people_store, caller.organisation_id,
                                          caller.principal.user.id, notification_id, body.read, settings.clock->now());
  if (!record) {
    if (const auto* s = std::get_if<store::StoreError>(&record.error())) return fail(api_error_from_store_error(*s));
    return fail(not_found_error("notification"));
  }
  return Response::json(200, json::write(notification_view(*record)));
}

}  // namespace

std::vector<RouteGroup> inbox_routes(std::shared_ptr<const NotificationsRouteSettings> settings) {
  using namespace openapi;
  const auto common = [](ResponseList list) {
    list.insert(list.begin(), standard_503());
    list.push_back(standard_401());
    list.push_back(error_answer(403, "`insufficient_scope`: API keys never invite, mention or reach people"));
    list.push_back(error_answer(404, "No such organisation (or not yours), or conversations with people are off"));
    list.push_back(standard_500());
    return list;
  };
  return {
      RouteGroup(declare("GET", std::string(kListPath))
                     .id("listMyNotifications")
                     .tag("conversations")
                     .summary("Your notifications, newest first.")
                     .query("cursor", string_schema())
                     .query("limit", count_schema())
                     .responses(common({json_answer(200, "A page of your notifications", "NotificationList"),
                                        error_answer(400, "`invalid_query`"),
                                        error_answer(422, "`validation_failed`: a bad limit or cursor")}))
                     .handled_by(notifications_handler(settings, list_notifications))),
      RouteGroup(declare("PATCH", std::string(kItemPath))
                     .id("updateMyNotification")
                     .tag("conversations")
                     .summary("Marks one of your notifications read or unread.")
                     .json_body("UpdateNotification")
                     .responses(common({json_answer(200, "The notification as it now stands", "Notification"),
                                        error_answer(422, "`invalid_body`")}))
                     .handled_by(notifications_handler(settings, update_notification))),
  };
}

}  // namespace ruk::api::notifications
