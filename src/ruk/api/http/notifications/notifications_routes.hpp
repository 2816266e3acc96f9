// The routes of a person's notifications and notification settings. Route tables are plain data;
// handlers are safe from any thread and hold no lock.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <vector>
#include <string>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/principal.hpp"
#include "ruk/api/http/route.hpp"
#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/domain/notification_stream.hpp"

namespace ruk::api::notifications {

struct NotificationsRouteSettings {
  // The process clock, borrowed (it lives as long as the process).
  std::shared_ptr<const Clock> clock{std::shared_ptr<const Clock>(), &system_clock()};
  // The open notification streams of each person, for the whole process.
  std::shared_ptr<domain::NotificationStreamRegistry> streams = std::make_shared<domain::NotificationStreamRegistry>();
  domain::NotificationStreamTimes stream_times;
  std::function<std::chrono::steady_clock::time_point()> monotonic_now = [] { return std::chrono::steady_clock::now(); };
  // The organisation's spaces that are neither deleted nor being deleted; by default the spaces
  // the store holds without a deletion mark.
  std::function<Result<std::set<std::string>, ApiError>(const AppState&, const std::string& organisation_id)>
      live_space_ids;
};

[[nodiscard]] std::vector<RouteGroup> notification_settings_routes(std::shared_ptr<const NotificationsRouteSettings> settings);
// Every route of the area, grouped by path template.
[[nodiscard]] std::vector<RouteGroup> notifications_routes(std::shared_ptr<const NotificationsRouteSettings> settings);
// The inbox: its pages and marking one notification read or unread.
[[nodiscard]] std::vector<RouteGroup> inbox_routes(std::shared_ptr<const NotificationsRouteSettings> settings);
// The live stream telling an open client when to refetch.
[[nodiscard]] std::vector<RouteGroup> stream_routes(std::shared_ptr<const NotificationsRouteSettings> settings);
// The organisation's conversation retention and e-mail previews, for its administrators.
[[nodiscard]] std::vector<RouteGroup> organisation_settings_routes(std::shared_ptr<const NotificationsRouteSettings> settings);
// The public one-click unsubscribe of notification e-mails; its token is its only authority.
[[nodiscard]] std::vector<RouteGroup> unsubscribe_routes(std::shared_ptr<const NotificationsRouteSettings> settings);

// The associated data of unsubscribe tokens: whatever mints them seals with the same label (24
// bytes) under the mail worker's unsubscribe key.
inline constexpr std::string_view kUnsubscribeTokenLabel = "ruk.notify.unsubscribe.1";
static_assert(kUnsubscribeTokenLabel.size() == 24);

// ---- shared by the area's route files
struct Caller {
  Principal principal;
  std::string organisation_id;
};
// The request's principal and its path's organisation id.
[[nodiscard]] Result<Caller, ApiError> caller_of(const AppState& state, Request& request);

// A request body of this area: unknown keys refused, and the object may also come as the array
// of its field values in declared order (as clients of these endpoints send it).
#define RUK_DESCRIBE_ARRAY_OR_OBJECT_BODY(Body, ...)                                       \
  RUK_DESCRIBE_RECORD(Body, __VA_ARGS__);                                                   \
  constexpr ::ruk::json::RecordOptions json_record_options(const Body*) {                   \
    return ::ruk::json::RecordOptions{.refuse_unknown_keys = true, .array_form = true};     \
  }                                                                                         \
  static_assert(true)

using NotificationsHandler = Result<Response, ApiError> (*)(const NotificationsRouteSettings&, const AppState&,
                                                            Request&);
[[nodiscard]] Handler notifications_handler(const std::shared_ptr<const NotificationsRouteSettings>& settings,
                                            NotificationsHandler handler);

}  // namespace ruk::api::notifications
