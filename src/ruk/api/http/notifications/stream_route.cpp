#include <thread>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/openapi/responses.hpp"
#include "ruk/api/http/body_channel.hpp"
#include "ruk/api/http/notifications/notifications_routes.hpp"
#include "ruk/api/http/notifications/person_guard.hpp"
#include "ruk/core/domain/notification_stream.hpp"
#include "ruk/core/store/session_store.hpp"

namespace ruk::api::notifications {
namespace {

// Chunks waiting for a client that reads; one that falls this far behind is cut off.
constexpr std::size_t kStreamBacklog = 64;

std::function<bool()> session_watch(const AppState& state, const Principal& principal,
                                    std::shared_ptr<const Clock> clock) {
  if (!principal.session) return [] { return true; };
  return [sessions = state.core.stores.session_store, hash = principal.session->token_hash, clock] {
    auto session = sessions->get_session(hash);
    if (!session) return true;  // a store error waits for the next check
    return session->has_value() && clock->now() < (*session)->expires_at;
  };
}

Result<Response, ApiError> stream_notifications(const NotificationsRouteSettings& settings, const AppState& state,
                                                Request& request) {
  auto caller = RUK_TRY(caller_of(state, request));
  // The slot is taken before any other check and given back by every refusal below.
  auto slot = settings.streams->try_take(caller.principal.user.id);
  if (!slot) {
    return fail(new_api_error(429, "too_many_streams", "too many notification streams are open; close one and retry"));
  }
  RUK_CHECK(require_people_conversations(state));
  RUK_CHECK(require_person_in_organisation(caller.principal, caller.organisation_id));
  if (!state.core.live) {
    return fail(new_api_error(503, "live_unavailable", "live updates are not available; poll instead"));
  }
  auto texts = state.core.live->subscribe_user_events(caller.organisation_id, caller.principal.user.id);
  if (!texts) return fail(new_api_error(500, "internal", "an internal error occurred"));

  auto streaming = make_streaming_body(kStreamBacklog);
  const bool with_session = caller.principal.session.has_value();
  domain::NotificationStreamLoop loop{
      std::move(texts),
      domain::NotificationStreamSchedule(settings.monotonic_now(), with_session, settings.stream_times),
      {},
      session_watch(state, caller.principal, settings.clock),
      settings.monotonic_now};
  // The stream runs on a thread of its own for as long as it lives; it holds what it uses.
  std::thread([loop = std::move(loop), slot = std::move(slot), sender = streaming.sender]() mutable {
    BodyChannel* channel = sender.get();
    loop.send = [channel, &sender](std::string chunk) {
      if (sender.use_count() < 2) return false;  // the client dropped the body
      return channel->try_send(BodyChunk(std::move(chunk))) == SendStatus::kSent;
    };
    domain::run_notification_stream(std::move(loop));
    slot.reset();  // the slot is free before the client sees the end
    sender->close();
  }).detach();

  Response response;
  response.status = 200;
  response.headers.add("content-type", "text/event-stream");
  response.headers.add("cache-control", "no-cache");
  response.body = std::move(streaming.body);
  return response;
}

}  // namespace

std::vector<RouteGroup> stream_routes(std::shared_ptr<const NotificationsRouteSettings> settings) {
  using namespace openapi;
  return {RouteGroup(
      declare("GET", "/v1/organisations/{organisation_id}/me/notifications/events")
          .id("streamMyNotificationEvents")
          .tag("conversations")
          .summary("Tells an open client when to refetch its notifications (server-sent events).")
          .responses({standard_503(), media_answer(200, "Notification events", "text/event-stream", string_schema()),
                      standard_401(),
                      error_answer(403, "`insufficient_scope`: API keys never invite, mention or reach people"),
                      error_answer(404, "No such organisation (or not yours), or conversations with people are off"),
                      error_answer(429, "`too_many_streams`"), standard_500()})
          .handled_by(notifications_handler(settings, stream_notifications)))};
}

}  // namespace ruk::api::notifications
