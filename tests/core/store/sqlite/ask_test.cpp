// Asks in the SQLite store: the stored row and body forms, and bodies that cannot be written or
// read.
#include <gtest/gtest.h>

#include "record_builders.hpp"
#include "ruk/core/store/ask_store.hpp"
#include "ruk/core/store/sqlite/ask_bodies.hpp"
#include "ruk/core/store/sqlite/rows.hpp"
#include "sqlite/sqlite_harness.hpp"

namespace ruk::store::testing {
namespace {

using sqlite::Connection;

class SqliteAskTest : public ::testing::Test {
 protected:
  void SetUp() override { h = SqliteFactory::make(); }
  sqlite::SqliteDatabase& db() { return h->store->database(); }

  void exec(const std::string& sql) {
    auto r = db().with_read([&](Connection& c) { return c.exec_script(sql); });
    ASSERT_TRUE(r.has_value()) << r.error().text();
  }
  std::string text(const std::string& sql) {
    return db().with_read([&](Connection& c) { return sqlite::query_text(c, sql, {}); }).value().value_or("<none>");
  }
  AskRecord ask(const std::string& id) {
    AskRecord a;
    a.organisation_id = "o";
    a.id = id;
    a.workspace_id = "w";
    a.agent_id = "ruk";
    a.status = AskStatus::kDraft;
    a.created_at = at_seconds(1'700'000'000).plus(std::chrono::milliseconds(120));
    a.user_id = "a";
    a.acting_for = ActorRef{ActorType::kUser, "c"};
    a.details = R"({"kind":"approval","text":"Deploy?","expires_at":"2023-11-15T00:00:00Z"})";
    return a;
  }

  std::unique_ptr<SqliteHarness> h;
};

TEST_F(SqliteAskTest, RowColumnsAndBodyForm) {
  auto a = ask("q1");
  a.workflow = WorkflowAsk{{"b"}, R"({"workflow_id":"f","attempt":-1})"};
  ASSERT_TRUE(h->stores.ask_store->put_ask(a, {}).has_value());
  EXPECT_EQ(text("SELECT organisation_id || '|' || ask_id || '|' || workspace_id || '|' || agent_id || '|' || status "
                 "|| '|' || created_at_ns FROM agent_asks"),
            "o|q1|w|ruk|draft|1700000000120000000");
  EXPECT_EQ(text("SELECT body FROM agent_asks"),
            R"({"organisation_id":"o","workspace_id":"w","id":"q1","status":"draft","agent_id":"ruk",)"
            R"("acting_for":{"type":"user","id":"c"},"user_id":"a","kind":"approval","text":"Deploy?",)"
            R"("expires_at":"2023-11-15T00:00:00Z","created_at":"2023-11-14T22:13:20.120Z",)"
            R"("workflow":{"answerers":["b"],"workflow_id":"f","attempt":-1}})");
  EXPECT_EQ(text("SELECT group_concat(user_id, ',') FROM (SELECT user_id FROM agent_asks_by_person ORDER BY user_id)"),
            "a,b,c");

  // The transition changes status and body only; the key columns stay those of the last put.
  auto sent = a;
  sent.status = AskStatus::kOpen;
  sent.created_at = at_seconds(5);
  ASSERT_TRUE(h->stores.ask_store->transition_ask(sent, AskStatus::kDraft, {}).value());
  EXPECT_EQ(text("SELECT status || '|' || created_at_ns FROM agent_asks"), "open|1700000000120000000");
  EXPECT_EQ(h->stores.ask_store->get_ask("o", "q1").value(), sent);
}

TEST_F(SqliteAskTest, UnwritableDetailsTouchNothing) {
  const OutboxEvent events[] = {make_event("e1")};
  for (const char* details : {"not json", "[1,2]"}) {
    auto a = ask("q1");
    a.details = details;
    auto put = h->stores.ask_store->put_ask(a, events);
    ASSERT_FALSE(put.has_value()) << details;
    EXPECT_EQ(put.error().kind(), StoreErrorKind::kBackend);
  }
  auto flow = ask("q1");
  flow.workflow = WorkflowAsk{{}, "3"};
  EXPECT_FALSE(h->stores.ask_store->put_ask(flow, events).has_value());
  EXPECT_FALSE(h->stores.ask_store->transition_ask(flow, AskStatus::kDraft, events).has_value());
  EXPECT_EQ(text("SELECT CAST(count(*) AS TEXT) FROM agent_asks"), "0");
  EXPECT_EQ(text("SELECT CAST(count(*) AS TEXT) FROM agent_asks_by_person"), "0");
  EXPECT_EQ(text("SELECT CAST(count(*) AS TEXT) FROM outbox"), "0");
}

TEST_F(SqliteAskTest, UnreadableBodiesFailReadsAsAWhole) {
  ASSERT_TRUE(h->stores.ask_store->put_ask(ask("good"), {}).has_value());
  ASSERT_TRUE(h->stores.ask_store->put_ask(ask("bad"), {}).has_value());
  exec(R"(UPDATE agent_asks SET body = '{"organisation_id":"o","id":"bad","status":"pending"}' WHERE ask_id = 'bad')");
  exec(R"(INSERT INTO agent_ask_mutes VALUES ('o', 'u', 'w', 'x', '{"organisation_id":"o"}'))");
  auto one = h->stores.ask_store->get_ask("o", "bad");
  ASSERT_FALSE(one.has_value());
  EXPECT_EQ(one.error().kind(), StoreErrorKind::kBackend);
  EXPECT_NE(one.error().text().find("pending"), std::string::npos) << one.error().text();
  EXPECT_FALSE(h->stores.ask_store->list_person_asks("o", "a").has_value());
  EXPECT_FALSE(h->stores.ask_store->list_agent_asks_since("o", "w", "ruk", Instant::min()).has_value());
  EXPECT_FALSE(h->stores.ask_store->list_mutes("o", "u").has_value());
  EXPECT_TRUE(h->stores.ask_store->get_ask("o", "good").value().has_value());
}

// Bodies written by a later version keep their unknown keys as details; ones without the
// optional parts read with them empty.
TEST(AskBodies, ReadTable) {
  struct Case {
    const char* body;
    bool readable;
    const char* details;
  };
  const Case cases[] = {
      {R"({"organisation_id":"o","workspace_id":"w","id":"q","status":"open","agent_id":"r",)"
       R"("acting_for":{"type":"agent","id":"r"},"created_at":"2023-11-14T22:13:20Z"})",
       true, ""},
      {R"({"id":"q","organisation_id":"o","workspace_id":"w","status":"open","agent_id":"r","user_id":null,)"
       R"("future":[1],"acting_for":{"type":"user","id":"u"},"created_at":"2023-11-14T22:13:20Z"})",
       true, R"({"future":[1]})"},
      {R"({"organisation_id":"o","workspace_id":"w","id":"q","status":"open","agent_id":"r",)"
       R"("acting_for":{"type":"robot","id":"r"},"created_at":"2023-11-14T22:13:20Z"})",
       false, ""},
      {R"({"organisation_id":"o","workspace_id":"w","id":"q","status":"open","agent_id":"r",)"
       R"("acting_for":{"type":"agent","id":"r"}})",
       false, ""},
      {R"({"organisation_id":"o","workspace_id":"w","id":"q","status":"open","agent_id":"r",)"
       R"("acting_for":{"type":"agent","id":"r"},"created_at":"2023-11-14T22:13:20Z","workflow":{"answerers":null}})",
       false, ""},
  };
  for (const auto& c : cases) {
    auto read = read_body<AskRecord>(c.body);
    ASSERT_EQ(read.has_value(), c.readable) << c.body;
    if (read) {
      EXPECT_EQ(read->details, c.details) << c.body;
    }
  }
  const AgentMuteRecord mute{"o", "u", "w", "r", at_seconds(1'700'000'000).plus(std::chrono::microseconds(5))};
  EXPECT_EQ(write_body(mute),
            R"({"organisation_id":"o","user_id":"u","workspace_id":"w","agent_id":"r",)"
            R"("muted_at":"2023-11-14T22:13:20.000005Z"})");
  EXPECT_EQ(read_body<AgentMuteRecord>(write_body(mute)).value(), mute);
  EXPECT_FALSE(read_body<AgentMuteRecord>(R"({"organisation_id":"o","user_id":"u","workspace_id":"w","agent_id":"r"})")
                   .has_value());
}

}  // namespace
}  // namespace ruk::store::testing
