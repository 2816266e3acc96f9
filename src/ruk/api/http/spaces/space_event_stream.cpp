// A space's live hints as server-sent events: GET /spaces/{space_id}/events. No event ids and no
// resume; a comment line keeps a quiet stream open, and "revoked" ends it when the caller lost
// access to the space's content.
#include <mutex>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/spaces/space_calls.hpp"
#include "ruk/api/http/spaces/space_handlers.hpp"
#include "ruk/base/json.hpp"
#include "ruk/base/runtime/timer.hpp"
#include "ruk/core/domain/space_events.hpp"
#include "ruk/core/events/live_hint.hpp"

namespace ruk::api::spaces {

namespace {

// The data of one event: the hint's parts that are set, in their fixed order.
std::string event_data(const events::LiveHint& hint) {
  boost::json::object data;
  if (hint.parent_ids) {
    boost::json::array ids;
    for (const auto& id : *hint.parent_ids) ids.emplace_back(id);
    data["parent_ids"] = std::move(ids);
  }
  if (hint.file_id) data["file_id"] = *hint.file_id;
  if (hint.version_id) data["version_id"] = *hint.version_id;
  if (hint.revision) data["revision"] = *hint.revision;
  if (hint.scan_status) data["scan_status"] = events::scan_status_name(*hint.scan_status);
  if (hint.collection_id) data["collection_id"] = *hint.collection_id;
  return ruk::json::write(data);
}

// The stream as the reader of the response body pulls it: each call waits for the next hint, at
// most the keep-alive interval, and ends when the request is cancelled.
class SpaceEventBody final : public BodyStream {
 public:
  SpaceEventBody(domain::SpaceEventStream stream, std::shared_ptr<TimerQueue> timers,
                 std::chrono::nanoseconds keep_alive, std::stop_token cancelled)
      : stream_(std::move(stream)), timers_(std::move(timers)), keep_alive_(keep_alive), cancelled_(std::move(cancelled)) {}

  Result<std::optional<std::string>, std::string> next() override {
    if (ended_) return std::optional<std::string>();
    std::stop_source wake;
    std::stop_callback on_cancel(cancelled_, [wake]() mutable { wake.request_stop(); });
    const auto timer = timers_->schedule_after(keep_alive_, [wake]() mutable { wake.request_stop(); });
    auto hint = stream_.next(wake.get_token());
    timers_->cancel(timer);
    if (hint) {
      if (hint->kind == events::LiveHintKind::revoked) ended_ = true;
      return std::optional<std::string>("event: " + std::string(events::live_hint_kind_name(hint->kind)) +
                                        "\ndata: " + event_data(*hint) + "\n\n");
    }
    if (wake.stop_requested() && !cancelled_.stop_requested()) return std::optional<std::string>(":\n\n");
    ended_ = true;
    return std::optional<std::string>();
  }

 private:
  domain::SpaceEventStream stream_;
  std::shared_ptr<TimerQueue> timers_;
  std::chrono::nanoseconds keep_alive_;
  std::stop_token cancelled_;
  bool ended_ = false;
};

}  // namespace

Result<Response, ApiError> stream_space_events(const SpacesSettings& settings, const AppState& state,
                                               Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  auto stream = RUK_TRY(answer_of(domain::open_space_event_stream(
      *settings.services, caller_of(state, principal), std::string(request.path_param("organisation_id").value_or("")),
      std::string(request.path_param("space_id").value_or("")))));
  Response response;
  response.status = 200;
  response.headers.set("content-type", "text/event-stream");
  response.headers.set("cache-control", "no-cache");
  response.body = Body::from_stream(
      std::make_shared<SpaceEventBody>(std::move(stream), settings.timers, settings.keep_alive, request.cancel_token()));
  return response;
}

}  // namespace ruk::api::spaces
