#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/notifications/notifications_routes.hpp"
#include "ruk/api/http/request_principal.hpp"

namespace ruk::api::notifications {

Result<Caller, ApiError> caller_of(const AppState& state, Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  return Caller{std::move(principal), std::string(request.path_param("organisation_id").value_or(""))};
}

Handler notifications_handler(const std::shared_ptr<const NotificationsRouteSettings>& settings,
                              NotificationsHandler handler) {
  return [settings, handler](const AppState& state, Request& request) { return handler(*settings, state, request); };
}

std::vector<RouteGroup> notifications_routes(std::shared_ptr<const NotificationsRouteSettings> settings) {
  std::vector<RouteGroup> groups;
  for (auto part : {inbox_routes(settings), stream_routes(settings), notification_settings_routes(settings),
                    organisation_settings_routes(settings), unsubscribe_routes(settings)}) {
    for (auto& group : part) groups.push_back(std::move(group));
  }
  return groups;
}

}  // namespace ruk::api::notifications
