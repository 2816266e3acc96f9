// The chat mirror's bookkeeping in the SQLite store: mirrored messages and their updates, threads
// and what goes with them, platform rosters, hidden messages, once-only prompts and placeholders.
#include <gtest/gtest.h>

#include "record_builders.hpp"
#include "ruk/core/store/chat_mirror_store.hpp"
#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/records/chat_mirror_records.hpp"
#include "ruk/core/store/sqlite/rows.hpp"
#include "sqlite/sqlite_harness.hpp"

namespace ruk::store::testing {
namespace {

using sqlite::Connection;

class SqliteChatMirrorTest : public ::testing::Test {
 protected:
  void SetUp() override { h = SqliteFactory::make(); }
  ChatMirrorStore& mirror() { return *h->stores.chat_mirror_store; }

  void exec(const std::string& sql) {
    auto r = h->store->database().with_read([&](Connection& c) { return c.exec_script(sql); });
    ASSERT_TRUE(r.has_value()) << r.error().text();
  }
  std::string text(const std::string& sql) {
    return h->store->database()
        .with_read([&](Connection& c) { return sqlite::query_text(c, sql, {}); })
        .value()
        .value_or("<none>");
  }
  MirrorMessageRecord message(const std::string& key, const std::string& conversation, const std::string& message_id) {
    MirrorMessageRecord m;
    m.platform_message_key = key;
    m.organisation_id = "o";
    m.conversation_id = conversation;
    m.message_id = message_id;
    m.origin = MirrorOrigin::kPlatform;
    m.platform = Platform::kSlack;
    m.channel = "C1";
    m.platform_message_id = key;
    m.platform_at = t0;
    m.created_at = t0;
    return m;
  }
  MirrorThreadRecord thread(const std::string& conversation, const std::string& thread_key) {
    return MirrorThreadRecord{"o", conversation, "w", "b", "i", Platform::kTeams, "T1", "C1", "root", thread_key,
                              std::nullopt, t0};
  }

  const Instant t0 = at_seconds(1'700'000'000);
  std::unique_ptr<SqliteHarness> h;
};

TEST_F(SqliteChatMirrorTest, UpdatesMoveForwardAndDeleteOnce) {
  auto& s = mirror();
  EXPECT_EQ(s.update_mirror_message("k1", t0, true).value(), MirrorUpdateOutcome::kMissing);
  EXPECT_EQ(text("SELECT CAST(count(*) AS TEXT) FROM chat_mirror_messages"), "0");
  ASSERT_TRUE(s.put_mirror_message(message("k1", "c", "m1")).has_value());

  EXPECT_EQ(s.update_mirror_message("k1", t0, false).value(), MirrorUpdateOutcome::kStale);
  const Instant later = t0.plus(std::chrono::nanoseconds(1));
  EXPECT_EQ(s.update_mirror_message("k1", later, false).value(), MirrorUpdateOutcome::kApplied);
  EXPECT_EQ(s.get_mirror_message("k1").value()->platform_at, later);
  EXPECT_EQ(text("SELECT CAST(platform_at_ns AS TEXT) FROM chat_mirror_messages"), "1700000000000000001");

  // A delete from an older time keeps the newer time.
  EXPECT_EQ(s.update_mirror_message("k1", t0, true).value(), MirrorUpdateOutcome::kApplied);
  auto deleted = s.get_mirror_message("k1").value();
  EXPECT_TRUE(deleted->deleted);
  EXPECT_EQ(deleted->platform_at, later);
  EXPECT_EQ(text("SELECT CAST(deleted AS TEXT) FROM chat_mirror_messages"), "1");
  for (bool del : {false, true})
    EXPECT_EQ(s.update_mirror_message("k1", later.plus(std::chrono::seconds(1)), del).value(),
              MirrorUpdateOutcome::kAlreadyDeleted);

  // A new put replaces the deleted row whole.
  ASSERT_TRUE(s.put_mirror_message(message("k1", "c", "m1")).has_value());
  EXPECT_EQ(s.get_mirror_message("k1").value(), message("k1", "c", "m1"));
  EXPECT_EQ(s.find_mirror_message("o", "c", "m1").value(), message("k1", "c", "m1"));
  EXPECT_FALSE(s.find_mirror_message("o", "c", "m2").value().has_value());
}

TEST_F(SqliteChatMirrorTest, DeletingAThreadTakesItsRowsAlong) {
  auto& s = mirror();
  auto with_url = thread("c", "tk");
  with_url.teams_service_url = "https://smba.example/";
  ASSERT_TRUE(s.put_mirror_thread(with_url).has_value());
  EXPECT_EQ(s.get_mirror_thread("o", "c").value(), with_url);
  ASSERT_TRUE(s.put_mirror_thread(thread("other", "tk2")).has_value());
  for (const auto& [conv, key] : {std::pair("c", "k1"), std::pair("c", "k2"), std::pair("other", "k3")}) {
    ASSERT_TRUE(s.put_mirror_message(message(key, conv, "m")).has_value());
    ASSERT_TRUE(s.hide_mirror_message("o", conv, key, "U1").has_value());
  }
  ASSERT_TRUE(s.hide_mirror_message("o", "c", "k1", "U2").has_value());
  EXPECT_EQ(s.count_hidden_messages("o", "c").value(), 2u);
  EXPECT_EQ(s.count_hidden_messages("o", "nothing").value(), 0u);

  EXPECT_TRUE(s.record_mirror_prompt("tk", "U1").value());
  EXPECT_FALSE(s.record_mirror_prompt("tk", "U1").value());
  EXPECT_TRUE(s.record_mirror_prompt("tk", "U2").value());
  EXPECT_TRUE(s.record_mirror_prompt("tk2", "U1").value());

  ASSERT_TRUE(s.delete_mirror_thread("o", "c").has_value());
  EXPECT_FALSE(s.get_mirror_thread("o", "c").value().has_value());
  EXPECT_FALSE(s.get_mirror_message("k1").value().has_value());
  EXPECT_EQ(s.count_hidden_messages("o", "c").value(), 0u);
  EXPECT_TRUE(s.record_mirror_prompt("tk", "U1").value());
  EXPECT_FALSE(s.record_mirror_prompt("tk2", "U1").value());
  EXPECT_EQ(s.count_hidden_messages("o", "other").value(), 1u);
  EXPECT_TRUE(s.get_mirror_message("k3").value().has_value());

  // Without a thread the conversation's messages and hidden rows still go, and no prompt.
  ASSERT_TRUE(s.put_mirror_message(message("k4", "bare", "m")).has_value());
  ASSERT_TRUE(s.hide_mirror_message("o", "bare", "k5", "U1").has_value());
  ASSERT_TRUE(s.delete_mirror_thread("o", "bare").has_value());
  EXPECT_FALSE(s.get_mirror_message("k4").value().has_value());
  EXPECT_EQ(s.count_hidden_messages("o", "bare").value(), 0u);
  EXPECT_EQ(text("SELECT CAST(count(*) AS TEXT) FROM chat_mirror_prompts"), "2");

  // A thread body without its key fails the delete and leaves everything.
  ASSERT_TRUE(s.put_mirror_message(message("k6", "other", "m")).has_value());
  exec(R"(UPDATE chat_mirror_threads SET body = '{"organisation_id":"o"}' WHERE conversation_id = 'other')");
  EXPECT_FALSE(s.delete_mirror_thread("o", "other").has_value());
  EXPECT_TRUE(s.get_mirror_message("k6").value().has_value());
  EXPECT_FALSE(s.get_mirror_thread("o", "other").has_value());
}

TEST_F(SqliteChatMirrorTest, RostersByBindingInByteOrder) {
  auto& s = mirror();
  EXPECT_TRUE(s.list_platform_members("o", "b").value().empty());
  for (const char* id : {"U10", "U9", "u1"})
    ASSERT_TRUE(s.put_platform_member(PlatformMemberRecord{"o", "b", id, std::nullopt, t0, {}, {}, {}, false})
                    .has_value());
  const PlatformMemberRecord full{"o", "b2", "U1", "user-1", t0, t0, t0.plus(std::chrono::seconds(1)), t0, true};
  ASSERT_TRUE(s.put_platform_member(full).has_value());
  EXPECT_EQ(s.get_platform_member("o", "b2", "U1").value(), full);
  std::vector<std::string> ids;
  const auto members = s.list_platform_members("o", "b").value();
  for (const auto& m : members) ids.push_back(m.platform_user_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"U10", "U9", "u1"}));

  ASSERT_TRUE(s.delete_platform_member("o", "b", "U9").has_value());
  ASSERT_TRUE(s.delete_platform_member("o", "b", "U9").has_value());
  EXPECT_FALSE(s.get_platform_member("o", "b", "U9").value().has_value());
  ASSERT_TRUE(s.delete_binding_members("o", "b").has_value());
  EXPECT_TRUE(s.list_platform_members("o", "b").value().empty());
  EXPECT_EQ(s.list_platform_members("o", "b2").value().size(), 1u);
}

TEST_F(SqliteChatMirrorTest, PlaceholderAndEventsCommitTogether) {
  const PlaceholderRecord p{"p1", "o", Platform::kTeams, "T1", "U1", "Ana", t0};
  const OutboxEvent events[] = {make_event("e1")};
  ASSERT_TRUE(mirror().put_placeholder(p, events).has_value());
  EXPECT_EQ(text("SELECT body FROM chat_placeholders"),
            R"({"id":"p1","organisation_id":"o","platform":"teams","platform_workspace_id":"T1",)"
            R"("platform_user_id":"U1","display_name":"Ana","created_at":"2023-11-14T22:13:20Z"})");
  // An outbox that refuses the events takes the placeholder down with them.
  exec("CREATE TRIGGER refuse_outbox BEFORE INSERT ON outbox BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto again = p;
  again.id = "p2";
  EXPECT_FALSE(mirror().put_placeholder(again, events).has_value());
  EXPECT_EQ(text("SELECT group_concat(placeholder_id) FROM chat_placeholders"), "p1");
}

// Absent optional values are written as null and read back as none; defaults fill missing flags;
// unknown keys are skipped and unknown words refused.
TEST(ChatMirrorBodies, Forms) {
  const Instant t = at_seconds(1'700'000'000).plus(std::chrono::milliseconds(120));
  MirrorMessageRecord m{"slack:T:C:1", "o", "c", "m", MirrorOrigin::kRuk, Platform::kSlack, "C", "1", std::nullopt,
                        t, false, t};
  const std::string body = write_body(m);
  EXPECT_EQ(body,
            R"({"platform_message_key":"slack:T:C:1","organisation_id":"o","conversation_id":"c","message_id":"m",)"
            R"("origin":"ruk","platform":"slack","channel":"C","platform_message_id":"1","thread":null,)"
            R"("platform_at":"2023-11-14T22:13:20.120Z","deleted":false,"created_at":"2023-11-14T22:13:20.120Z"})");
  EXPECT_EQ(read_body<MirrorMessageRecord>(body).value(), m);
  const PlatformMemberRecord member{"o", "b", "U", std::nullopt, t, {}, {}, {}, false};
  EXPECT_EQ(read_body<PlatformMemberRecord>(write_body(member)).value(), member);
  auto thread = MirrorThreadRecord{"o", "c", "w", "b", "i", Platform::kTeams, "T", "C", "r", "k", "https://x/", t};
  EXPECT_EQ(read_body<MirrorThreadRecord>(write_body(thread)).value(), thread);

  const std::string base =
      R"({"platform_message_key":"k","organisation_id":"o","conversation_id":"c","message_id":"m",)"
      R"("channel":"C","platform_message_id":"1","created_at":"2023-11-14T22:13:20Z",)";
  struct Case {
    std::string rest;
    bool readable;
  };
  const Case cases[] = {
      {R"("origin":"platform","platform":"teams","platform_at":"2023-11-14T22:13:20Z","extra":{"a":[1]}})", true},
      {R"("origin":"platform","platform":"discord","platform_at":"2023-11-14T22:13:20Z"})", false},
      {R"("origin":"email","platform":"slack","platform_at":"2023-11-14T22:13:20Z"})", false},
      {R"("origin":"ruk","platform":"slack"})", false},
      {R"("origin":"ruk","platform":"slack","platform_at":"yesterday"})", false},
  };
  for (const auto& c : cases) {
    auto read = read_body<MirrorMessageRecord>(base + c.rest);
    ASSERT_EQ(read.has_value(), c.readable) << c.rest;
    if (read) {
      EXPECT_FALSE(read->deleted || read->thread);
    }
  }
  EXPECT_FALSE(read_body<PlaceholderRecord>(R"({"id":"p","organisation_id":"o","platform":"slack"})").has_value());
}

}  // namespace
}  // namespace ruk::store::testing
