// Asks in the SQLite store: the stored row's key columns beside its body, and bodies that cannot
// be read.
#include <gtest/gtest.h>

#include "record_builders.hpp"
#include "ruk/core/store/ask_store.hpp"
#include "ruk/core/store/sqlite/rows.hpp"
#include "sqlite/sqlite_harness.hpp"

namespace ruk::store::testing {
namespace {

using sqlite::Connection;

class SqliteAskTest : public ::testing::Test {
 protected:
  void SetUp() override { h = SqliteFactory::make(); }
  sqlite::SqliteDatabase& db() { return h->store->database(); }
  AskStore& asks() { return *h->stores.ask_store; }

  void exec(const std::string& sql) {
    auto r = db().with_read([&](Connection& c) { return c.exec_script(sql); });
    ASSERT_TRUE(r.has_value()) << r.error().text();
  }
  std::string text(const std::string& sql) {
    return db().with_read([&](Connection& c) { return sqlite::query_text(c, sql, {}); }).value().value_or("<none>");
  }
  static AskRecord ask(const std::string& id) {
    AskRecord a;
    a.organisation_id = "o";
    a.id = id;
    a.workspace_id = "w";
    a.kind = AskKind::kApproval;
    a.status = AskStatus::kDraft;
    a.agent_id = "ruk";
    a.acting_for = ActorRef{ActorType::kUser, "c"};
    a.user_id = "a";
    a.source_conversation_id = "s";
    a.run_id = "r";
    a.chain_id = "ch";
    a.text = "Deploy?";
    a.expires_at = at_seconds(1'700'086'400);
    a.created_at = at_seconds(1'700'000'000).plus(std::chrono::milliseconds(120));
    return a;
  }

  std::unique_ptr<SqliteHarness> h;
};

// The key columns repeat the body; a transition changes status and body only, and the index rows
// are one per current recipient.
TEST_F(SqliteAskTest, RowColumnsFollowTheBody) {
  auto a = ask("q1");
  ASSERT_TRUE(asks().put_ask(a, {}).has_value());
  EXPECT_EQ(text("SELECT organisation_id || '|' || ask_id || '|' || workspace_id || '|' || agent_id || '|' || status "
                 "|| '|' || created_at_ns FROM agent_asks"),
            "o|q1|w|ruk|draft|1700000000120000000");
  EXPECT_EQ(text("SELECT json_extract(body, '$.created_at') || '|' || json_extract(body, '$.kind') FROM agent_asks"),
            "2023-11-14T22:13:20.120Z|approval");

  auto sent = a;
  sent.status = AskStatus::kOpen;
  sent.created_at = at_seconds(5);
  sent.user_id = "b";
  ASSERT_TRUE(asks().transition_ask(sent, AskStatus::kDraft, {}).value());
  EXPECT_EQ(text("SELECT status || '|' || created_at_ns FROM agent_asks"), "open|1700000000120000000");
  EXPECT_EQ(text("SELECT group_concat(user_id, ',') FROM (SELECT user_id FROM agent_asks_by_person ORDER BY user_id)"),
            "b,c");
  EXPECT_EQ(asks().get_ask("o", "q1").value(), sent);
}

// One unreadable body fails the read of its ask and every list that holds it; no partial list.
TEST_F(SqliteAskTest, UnreadableBodiesFailReadsAsAWhole) {
  ASSERT_TRUE(asks().put_ask(ask("good"), {}).has_value());
  ASSERT_TRUE(asks().put_ask(ask("bad"), {}).has_value());
  exec(R"(UPDATE agent_asks SET body = json_set(body, '$.status', 'pending') WHERE ask_id = 'bad')");
  exec(R"(INSERT INTO agent_ask_mutes VALUES ('o', 'u', 'w', 'x', '{"organisation_id":"o"}'))");
  auto one = asks().get_ask("o", "bad");
  ASSERT_FALSE(one.has_value());
  EXPECT_EQ(one.error().kind(), StoreErrorKind::kBackend);
  EXPECT_NE(one.error().text().find("pending"), std::string::npos) << one.error().text();
  EXPECT_FALSE(asks().list_person_asks("o", "a").has_value());
  EXPECT_FALSE(asks().list_agent_asks_since("o", "w", "ruk", Instant::min()).has_value());
  EXPECT_FALSE(asks().list_mutes("o", "u").has_value());
  EXPECT_TRUE(asks().get_ask("o", "good").value().has_value());
}

}  // namespace
}  // namespace ruk::store::testing
