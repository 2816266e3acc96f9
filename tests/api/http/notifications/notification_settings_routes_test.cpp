// A person's notification settings through the router, on each store: defaults, changes and what
// is stored, the events, the gate and the body's shape errors.
#include <boost/json.hpp>

#include "notifications_fixture.hpp"
#include "ruk/api/http/notifications/notifications_routes.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/store/people_store.hpp"

namespace ruk::api::notifications {
namespace {

using api::testing::body_json;
using api::testing::body_text;

constexpr const char* kPath = "/v1/organisations/o1/me/notification-settings";

std::string deliveries_with(const std::map<std::string, std::string>& changed) {
  const char* kinds[] = {"mention", "message", "invite", "assignment", "ask", "ask_answered", "ask_expired",
                         "ask_declined", "approval", "channel_removal", "removal", "workflow_failed",
                         "workflow_paused", "workflow_succeeded"};
  std::string out = "[";
  for (const char* kind : kinds) {
    if (out.size() > 1) out += ",";
    auto found = changed.find(kind);
    std::string method_frequency = found != changed.end() ? found->second
                                   : std::string(kind) == "workflow_succeeded"
                                       ? R"("method":"inbox","frequency":"immediately")"
                                       : R"("method":"email","frequency":"immediately")";
    out += R"({"kind":")" + std::string(kind) + R"(",)" + method_frequency + "}";
  }
  return out + "]";
}

class NotificationSettingsRoutes : public testing::NotificationsWorld {
 protected:
  std::unique_ptr<Router> router = router_of(notification_settings_routes(clock_settings()));
  std::shared_ptr<const NotificationsRouteSettings> clock_settings() {
    auto s = std::make_shared<NotificationsRouteSettings>();
    s->clock = harness->clock;
    return s;
  }
  Response patch(const std::string& body) { return call(*router, "PATCH", kPath, "ada", body); }
  std::optional<store::UserProfileRecord> profile() {
    return *harness->stores.people_store->get_user_profile("o1", "u-ada");
  }
};

// Guards the defaults a person without a profile sees, and that reading writes nothing.
TEST_P(NotificationSettingsRoutes, APersonWithoutAProfileSeesTheDefaults) {
  auto read = call(*router, "GET", kPath);
  ASSERT_EQ(read.status, 200) << body_text(read);
  EXPECT_EQ(body_text(read), R"({"levels":{"direct":"all","group":"all","shared":"mentions","channel":"new_posts"},)"
                             R"("email_off":[],"daily_digest":false,"delivery":)" +
                                 deliveries_with({}) + R"(,"chat_linked":false})");
  auto empty = patch("{}");
  EXPECT_EQ(empty.status, 200);
  EXPECT_FALSE(profile().has_value());
  EXPECT_EQ(outbox_size(), 0U);
}

// Guards the change rules (sorted unique email_off, e-mail taking a kind off email_off, default
// deliveries removed), the stored form of new_posts, one event per real change, none for a repeat.
TEST_P(NotificationSettingsRoutes, ChangesAreStoredOnceWithTheirEvent) {
  const std::string body =
      R"({"levels":{"channel":"new_posts","shared":{"none":null}},"email_off":["removal","mention","removal","message"],)"
      R"("delivery":[{"kind":"message","method":"email","frequency":"immediately"},["ask",{"chat":null},"daily"],)"
      R"({"kind":"workflow_succeeded","method":"inbox","frequency":"immediately"}],)"
      R"("do_not_disturb_until":"2020-01-01T00:00:00Z"})";
  auto changed = patch(body);
  ASSERT_EQ(changed.status, 200) << body_text(changed);
  EXPECT_EQ(body_text(changed),
            R"({"levels":{"direct":"all","group":"all","shared":"none","channel":"new_posts"},)"
            R"("email_off":["mention","removal"],"daily_digest":false,"delivery":)" +
                deliveries_with({{"mention", R"("method":"inbox","frequency":"immediately")"},
                                 {"removal", R"("method":"inbox","frequency":"immediately")"},
                                 {"ask", R"("method":"chat","frequency":"daily")"}}) +
                R"(,"chat_linked":false,"do_not_disturb_until":"2020-01-01T00:00:00Z"})");
  auto stored = profile();
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(json::write(store::json_write(stored->notifications)),
            R"({"levels":{"channel":"mentions","shared":"none"},"new_posts_levels":["channel"],)"
            R"("email_off":["mention","removal"],"daily_digest":false,)"
            R"("delivery":{"ask":{"method":"chat","frequency":"daily"}}})");
  EXPECT_EQ(outbox_size(), 1U);

  EXPECT_EQ(patch(body).status, 200);
  EXPECT_EQ(outbox_size(), 1U);

  auto cleared = patch(R"({"do_not_disturb_until":null})");
  ASSERT_EQ(cleared.status, 200);
  EXPECT_FALSE(body_json(cleared).as_object().contains("do_not_disturb_until"));
  EXPECT_EQ(outbox_size(), 2U);
}

// Guards shape errors (named by their path) before the gate, the gate, and the person guard.
TEST_P(NotificationSettingsRoutes, RefusalsWriteNothing) {
  const struct {
    const char* body;
    const char* message_part;
  } cases[] = {
      {R"({"levels":{"dm":"all"}})", "levels"},
      {R"({"delivery":[{"kind":"ask","method":"email"}]})", "delivery: missing field `frequency`"},
      {R"({"delivery":[{"kind":"ask","method":"fax","frequency":"daily"}]})", "delivery: method: unknown variant `fax`"},
      {R"({"levels":{"group":{}}})", "levels: group: "},
      {R"({"levels":{"group":{"all":null,"none":null}}})", "levels: group: "},
      {R"({"levels":{"group":7}})", "levels: group: invalid type: integer `7`, expected string or map"},
      {R"({"do_not_disturb_until":"tomorrow"})", "do_not_disturb_until"},
      {R"({"email_off":["Mention"]})", "email_off"},
      {R"({"snooze":true})", "snooze"},
  };
  for (const auto& c : cases) {
    auto r = patch(c.body);
    EXPECT_EQ(r.status, 422) << c.body;
    const std::string message(body_json(r).at("error").at("message").as_string());
    EXPECT_TRUE(message.starts_with("Failed to deserialize the JSON body into the target type: ")) << message;
    EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
  }
  auto key = call(*router, "GET", kPath, "key");
  EXPECT_EQ(key.status, 403);
  EXPECT_EQ(error_of(key), "insufficient_scope: API keys never invite, mention or reach people");
  EXPECT_EQ(call(*router, "GET", "/v1/organisations/o2/me/notification-settings").status, 404);

  open_gate(false);
  auto closed = call(*router, "GET", kPath);
  EXPECT_EQ(closed.status, 404);
  EXPECT_EQ(error_of(closed), "not_found: conversation people not found");
  EXPECT_EQ(patch(R"({"levels":{"dm":"all"}})").status, 422);
  EXPECT_EQ(patch(R"({"daily_digest":true})").status, 404);
  EXPECT_FALSE(profile().has_value());
  EXPECT_EQ(outbox_size(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Stores, NotificationSettingsRoutes,
                         ::testing::Values(testing::StoreKind::kMemory, testing::StoreKind::kSqlite),
                         testing::store_name);

}  // namespace
}  // namespace ruk::api::notifications
