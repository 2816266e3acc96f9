#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/notifications/notifications_routes.hpp"
#include "ruk/api/http/request_principal.hpp"

namespace ruk::api::notifications {

Result<Caller, ApiError> caller_of(const AppState& state, Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  return Caller{std::move(principal), std::string(request.path_param("organisation_id").value_or(""))};
}

Route notifications_route(const std::shared_ptr<const NotificationsRouteSettings>& settings, RouteMeta meta,
                          NotificationsHandler handler) {
  return Route{std::move(meta), [settings, handler](const AppState& state, Request& request) {
                 return handler(*settings, state, request);
               }};
}

}  // namespace ruk::api::notifications
