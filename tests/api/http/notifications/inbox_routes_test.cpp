// The inbox through the router, on each store: what a page holds (do not disturb, spaces that are
// gone, exact paging), marking one notification, and the read marking of a conversation.
#include <boost/json.hpp>

#include "notifications_fixture.hpp"
#include "ruk/api/http/notifications/notifications_routes.hpp"
#include "ruk/base/ids.hpp"
#include "ruk/core/domain/notifications.hpp"
#include "ruk/core/store/people_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::api::notifications {
namespace {

using api::testing::body_json;
using api::testing::body_text;
using namespace std::chrono_literals;

constexpr const char* kList = "/v1/organisations/o1/me/notifications";

class InboxRoutes : public testing::NotificationsWorld {
 protected:
  std::unique_ptr<Router> router;
  int next_id = 0;

  InboxRoutes() {
    auto settings = std::make_shared<NotificationsRouteSettings>();
    settings->clock = harness->clock;
    router = router_of(inbox_routes(settings));
    space("s-live", false);
    space("s-gone", true);
  }

  void space(const std::string& id, bool deleted) {
    store::WorkspaceRecord record;
    record.organisation_id = "o1";
    record.id = id;
    record.name = id;
    record.created_at = record.updated_at = harness->clock->now();
    if (deleted) record.deletion = store::WorkspaceDeletion{harness->clock->now(), "u-ada", harness->clock->now().plus(24h), true};
    ASSERT_TRUE(harness->stores.workspace_store->create_workspace(record, {}, {}).has_value());
  }

  // A stored notification of ada's; ids rise in creation order.
  store::NotificationRecord notification(std::string workspace = "", store::NotificationKind kind = store::NotificationKind::kMessage) {
    store::NotificationRecord r;
    r.organisation_id = "o1";
    r.user_id = "u-ada";
    char id[16];
    std::snprintf(id, sizeof id, "n%03d", next_id++);
    r.id = id;
    r.kind = kind;
    r.workspace_id = std::move(workspace);
    r.created_at = harness->clock->now();
    r.expires_at = harness->clock->now().plus(90 * 24h);
    return r;
  }
  void put(const store::NotificationRecord& r) {
    ASSERT_TRUE(harness->stores.people_store->put_notification(r, {}).has_value());
  }
  static std::vector<std::string> ids_of(const boost::json::value& page) {
    std::vector<std::string> out;
    for (const auto& item : page.at("items").as_array()) out.emplace_back(item.at("id").as_string());
    return out;
  }
  Response mark(const std::string& id, const std::string& body) {
    return call(*router, "PATCH", std::string(kList) + "/" + id, "ada", body);
  }
};

// Guards the view's form and what a page leaves out: notifications held by do not disturb, those
// of a deleted space; pages keep their position and a filtered page still leads on.
TEST_P(InboxRoutes, PagesShowWhatIsVisible) {
  const Instant now = harness->clock->now();
  auto flow = notification("s-live", store::NotificationKind::kWorkflowFailed);
  flow.workflow = store::WorkflowNotice{"wf-1", "tr-1", std::nullopt, std::nullopt, std::string("boom"), std::nullopt, 2};
  flow.deliver_at = now.plus(-1h);
  put(flow);
  put(notification("s-gone"));
  auto held = notification();
  held.deliver_at = now.plus(1h);
  put(held);
  auto plain = notification();
  plain.conversation_id = "c1";
  plain.reply = true;
  put(plain);
  ASSERT_TRUE(harness->stores.people_store
                  ->update_user_profile("o1", "u-ada",
                                        [&](store::UserProfileRecord& p) -> std::optional<std::vector<store::OutboxEvent>> {
                                          p.do_not_disturb_until = now.plus(2h);
                                          return std::vector<store::OutboxEvent>{};
                                        })
                  .has_value());

  auto first_answer = call(*router, "GET", std::string(kList) + "?limit=2");
  ASSERT_EQ(first_answer.status, 200);
  const std::string first_text = body_text(first_answer);
  EXPECT_EQ(first_text.substr(0, first_text.find(R"(,"next_cursor")")),
            R"({"items":[{"id":"n003","kind":"message","space_id":"","workspace_id":"","conversation_id":"c1",)"
            R"("reply":true,"created_at":"2023-11-14T22:13:20Z"}])");
  const auto first = boost::json::parse(first_text);
  const std::string cursor(first.at("next_cursor").as_string());

  auto second_answer = call(*router, "GET", std::string(kList) + "?limit=2&cursor=" + cursor);
  ASSERT_EQ(second_answer.status, 200);
  const std::string second_text = body_text(second_answer);
  EXPECT_EQ(second_text,
            R"({"items":[{"id":"n000","kind":"workflow_failed","space_id":"s-live","workspace_id":"s-live",)"
            R"("flow":{"flow_id":"wf-1","workflow_id":"wf-1","trigger_id":"tr-1","run_id":null,"run_at":null,)"
            R"("failure_code":"boom","paused_reason":null,"count":2},"workflow":{"flow_id":"wf-1","workflow_id":"wf-1",)"
            R"("trigger_id":"tr-1","run_id":null,"run_at":null,"failure_code":"boom","paused_reason":null,"count":2},)"
            R"("created_at":"2023-11-14T21:13:20Z"}]})");

  harness->clock->advance(3h);  // do not disturb is over
  auto later = call(*router, "GET", kList);
  EXPECT_EQ(ids_of(body_json(later)), (std::vector<std::string>{"n003", "n002", "n000"}));

  const struct {
    std::string query;
    int status;
  } bad[] = {{"?limit=0", 422}, {"?limit=101", 422}, {"?limit=abc", 400}, {"?limit=-1", 400},
             {"?cursor=%%%", 422}, {"?limit=100&cursor=", 200}};
  for (const auto& c : bad) EXPECT_EQ(call(*router, "GET", kList + c.query).status, c.status) << c.query;
}

// Guards marking: read keeps its first time and makes one event; unread makes none; someone
// else's, unknown or held notifications are not found; bad bodies write nothing.
TEST_P(InboxRoutes, MarkingReadTwiceMakesOneEvent) {
  put(notification());
  auto first = mark("n000", R"({"read":true})");
  ASSERT_EQ(first.status, 200);
  const std::string read_at(body_json(first).at("read_at").as_string());
  harness->clock->advance(1min);
  auto again = mark("n000", "[true]");
  ASSERT_EQ(again.status, 200) << body_text(again);
  EXPECT_EQ(body_json(again).at("read_at").as_string(), read_at);
  EXPECT_EQ(outbox_size(), 1U);
  auto unread = mark("n000", R"({"read":false})");
  EXPECT_FALSE(body_json(unread).as_object().contains("read_at"));
  EXPECT_EQ(mark("n000", R"({"read":false})").status, 200);
  EXPECT_EQ(outbox_size(), 1U);

  EXPECT_EQ(mark("n999", R"({"read":true})").status, 404);
  EXPECT_EQ(call(*router, "PATCH", std::string(kList) + "/n000", "bob", R"({"read":true})").status, 404);
  for (const char* body : {"{}", R"({"read":true,"x":1})", R"({"read":"yes"})"}) {
    auto r = mark("n000", body);
    EXPECT_EQ(r.status, 422) << body;
    EXPECT_EQ(error_of(r).substr(0, 14), "invalid_body: ") << body;
  }
  EXPECT_EQ(outbox_size(), 1U);

  open_gate(false);
  auto closed = call(*router, "GET", kList);
  EXPECT_EQ(error_of(closed), "not_found: conversation people not found");
}

// Guards the read marking of a conversation: up to the read position, asks and approvals kept,
// an unknown message id marked, a later message kept, one event naming every change.
TEST_P(InboxRoutes, ReadingAConversationMarksItsNotifications) {
  auto of_message = [&](store::NotificationKind kind, std::optional<std::int64_t> seq, std::string message_id) {
    auto r = notification("", kind);
    r.conversation_id = "c1";
    r.message_seq = seq;
    r.message_id = std::move(message_id);
    put(r);
  };
  of_message(store::NotificationKind::kMessage, 3, "m3");               // n000: marked
  of_message(store::NotificationKind::kAsk, 2, "m2");                   // n001: an ask stays
  of_message(store::NotificationKind::kMention, std::nullopt, "m4");    // n002: seq 4 from the index, marked
  of_message(store::NotificationKind::kMessage, std::nullopt, "m9");    // n003: unknown message, marked
  of_message(store::NotificationKind::kMessage, 7, "m7");               // n004: later, stays
  int index_reads = 0;
  const domain::MessageSeqs seqs = [&]() -> store::StoreResult<std::vector<std::pair<std::string, std::int64_t>>> {
    ++index_reads;
    return std::vector<std::pair<std::string, std::int64_t>>{{"m3", 3}, {"m4", 4}, {"m7", 7}};
  };
  auto marked = domain::mark_notifications_read_through(*harness->stores.people_store, "o1", "u-ada", "c1", 5,
                                                        harness->clock->now(), seqs);
  ASSERT_TRUE(marked.has_value());
  EXPECT_EQ(*marked, (std::vector<std::string>{"n003", "n002", "n000"}));
  EXPECT_EQ(index_reads, 1);
  EXPECT_EQ(outbox_size(), 1U);
  auto repeat = domain::mark_notifications_read_through(*harness->stores.people_store, "o1", "u-ada", "c1", 5,
                                                        harness->clock->now(), seqs);
  EXPECT_TRUE(repeat->empty());
  EXPECT_EQ(outbox_size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Stores, InboxRoutes,
                         ::testing::Values(testing::StoreKind::kMemory, testing::StoreKind::kSqlite),
                         testing::store_name);

}  // namespace
}  // namespace ruk::api::notifications
