// The live notification stream: its timing as a schedule, the per-person limit of open streams
// (slots given back by refusals and by streams that end), and the events it writes.
#include "notifications_fixture.hpp"
#include "ruk/api/http/notifications/notifications_routes.hpp"
#include "ruk/core/domain/notification_stream.hpp"
#include "ruk/core/events/live_hint.hpp"
#include "ruk/base/runtime/channel.hpp"

namespace ruk::api::notifications {
namespace {

using namespace std::chrono_literals;
using Due = domain::NotificationStreamSchedule::Due;

// Guards the stream's timers: keep-alive 25 s after the last event, session checks every 60 s,
// the end at 900 s without a session even while events flow.
TEST(NotificationStreamSchedule, KeepAliveSessionChecksAndDeadline) {
  const domain::NotificationStreamSchedule::TimePoint t0{};
  domain::NotificationStreamSchedule without(t0, false);
  EXPECT_EQ(without.next_wake(), t0 + 25s);
  EXPECT_EQ(without.due(t0 + 24s), Due::kNothing);
  EXPECT_EQ(without.due(t0 + 25s), Due::kKeepAlive);
  EXPECT_EQ(without.next_wake(), t0 + 50s);
  for (auto t = 60s; t < 900s; t += 10s) without.sent(t0 + t);  // an event every 10 s
  EXPECT_EQ(without.due(t0 + 899s), Due::kNothing);
  EXPECT_EQ(without.due(t0 + 900s), Due::kEnd);

  domain::NotificationStreamSchedule with(t0, true);
  with.sent(t0 + 20s);
  EXPECT_EQ(with.due(t0 + 45s), Due::kKeepAlive);
  EXPECT_EQ(with.due(t0 + 60s), Due::kCheckSession);
  EXPECT_EQ(with.next_wake(), t0 + 70s);
  EXPECT_EQ(with.due(t0 + 2000s), Due::kCheckSession);  // never ends by time while the session lives
}

// Guards the loop's ends: a session gone at its check, the deadline without one; the keep-alive
// goes out before a check that ends the stream.
TEST(NotificationStreamLoop, EndsWhenTheSessionGoesOrTheDeadlinePasses) {
  const domain::NotificationStreamSchedule::TimePoint t0{};
  for (bool with_session : {true, false}) {
    std::vector<std::string> sent;
    int checks = 0;
    domain::run_notification_stream(domain::NotificationStreamLoop{
        std::make_shared<Channel<std::string>>(), domain::NotificationStreamSchedule(t0, with_session),
        [&](std::string chunk) {
          sent.push_back(std::move(chunk));
          return true;
        },
        [&] {
          ++checks;
          return false;
        },
        [&] { return t0 + (with_session ? 61s : 900s); }});
    EXPECT_EQ(checks, with_session ? 1 : 0);
    EXPECT_TRUE(sent.empty());
  }
}

TEST(NotificationStreamEvents, NotificationAndConversationsEvents) {
  EXPECT_EQ(domain::notification_stream_event("n1"), "event: notification\ndata: {\"notification_id\":\"n1\"}\n\n");
  EXPECT_EQ(domain::notification_stream_event(""), "event: conversations\ndata: {}\n\n");
}

class StreamRoute : public testing::NotificationsWorld {
 protected:
  std::shared_ptr<NotificationsRouteSettings> settings = std::make_shared<NotificationsRouteSettings>();
  std::unique_ptr<Router> router;
  StreamRoute() {
    state->core.live = std::make_shared<events::LiveEventBus>();
    router = router_of(stream_routes(settings));
  }
  Response open(const std::string& token = "ada") {
    return call(*router, "GET", "/v1/organisations/o1/me/notifications/events", token);
  }
};

// Guards the limit: the ninth stream is refused, refusals give their slot back, and a stream that
// ends frees its slot; texts reach the person's open streams as events.
TEST_P(StreamRoute, EightStreamsAPersonAndEventsReachThem) {
  std::vector<Response> open_streams;
  for (int i = 0; i < 8; ++i) {
    open_streams.push_back(open());
    ASSERT_EQ(open_streams.back().status, 200);
    EXPECT_EQ(open_streams.back().headers.get("content-type"), "text/event-stream");
  }
  auto ninth = open();
  EXPECT_EQ(ninth.status, 429);
  EXPECT_EQ(error_of(ninth), "too_many_streams: too many notification streams are open; close one and retry");
  EXPECT_EQ(open("bob").status, 200);

  state->core.live->send_user_text(events::live_user_subject("o1", "u-ada"), "n42");
  auto first = open_streams[0].body.stream()->next();
  ASSERT_TRUE(first.has_value() && first->has_value());
  EXPECT_EQ(**first, "event: notification\ndata: {\"notification_id\":\"n42\"}\n\n");

  // Ending the live bus ends every stream; reading each to its end awaits its slot's return.
  state->core.live.reset();
  for (auto& response : open_streams) (void)response.body.read_all(1 << 20);
  EXPECT_EQ(settings->streams->open_streams("u-ada"), 0U);
}

// Guards against a refused stream keeping its slot: nine refusals in a row are all 404, none 429.
TEST_P(StreamRoute, RefusalsGiveTheirSlotBack) {
  open_gate(false);
  for (int i = 0; i < 9; ++i) {
    auto r = open();
    EXPECT_EQ(r.status, 404) << i;
  }
  open_gate(true);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(open("key").status, 403) << i;
  state->core.live.reset();
  auto no_bus = open();
  EXPECT_EQ(no_bus.status, 503);
  EXPECT_EQ(error_of(no_bus), "live_unavailable: live updates are not available; poll instead");
  EXPECT_FALSE(no_bus.headers.get("retry-after").has_value());
  EXPECT_EQ(settings->streams->open_streams("u-ada"), 0U);
}

INSTANTIATE_TEST_SUITE_P(Stores, StreamRoute, ::testing::Values(testing::StoreKind::kMemory), testing::store_name);

}  // namespace
}  // namespace ruk::api::notifications
