// Appending messages: positions claimed under contention with the back-off table and the
// "chat_busy" answer, a retried append never stored twice, and the record step (count, creator,
// times, the posted event and the people indexes), over both stores.
#include <boost/json/parse.hpp>

#include <atomic>
#include <thread>

#include "contended_conversations.hpp"
#include "conversation_fixture.hpp"
#include "ruk/core/conversations/chat_codec.hpp"
#include "ruk/core/conversations/message_append.hpp"
#include "ruk/core/events/event_builder.hpp"
#include "ruk/core/store/conversation_ux_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/people_store.hpp"

namespace ruk::conversations::testing {
namespace {

using namespace std::chrono_literals;

ChatMessage user_message(const std::string& id, Instant at, std::string text = "hello") {
  ChatMessage m;
  m.id = id;
  m.role = ChatRole::kUser;
  m.parts = {TextPart{std::move(text)}};
  m.created_at = at;
  return m;
}

class MessageAppend : public ConversationFixture {
 protected:
  void SetUp() override {
    ConversationFixture::SetUp();
    add_user("u1");
    add_space("ws", {"u1"});
  }

  // Installs the contended store in front of the real one.
  std::shared_ptr<ContendedConversations> contend() {
    auto contended = std::make_shared<ContendedConversations>(stores_.conversation_store);
    stores_.conversation_store = contended;
    return contended;
  }

  std::vector<std::string> stored_ids(const std::string& conversation) {
    std::vector<std::string> ids;
    const auto rows = stores_.conversation_store->list_messages("org", conversation).value();
    for (const auto& row : rows) ids.push_back(row.id);
    return ids;
  }
};

TEST_P(MessageAppend, FirstMessageGivesTheConversationItsCreatorAndIndexes) {
  auto record = add_conversation("c1", "u1");
  record.visibility = "public";  // anything but workspace or channel becomes private
  ASSERT_TRUE(stores_.conversation_store->put_conversation(record, {}).has_value());
  const boost::json::value provider = boost::json::parse(R"({"role":"user","content":[{"type":"text","text":"hello"}]})");
  ASSERT_TRUE(append_conversation_message(services(), record, user_message("m0", clock_->now()), {&provider, 1}));

  const auto row = stores_.conversation_store->get_message("org", "c1", 0).value().value();
  EXPECT_EQ(row.id, "m0");
  const auto stored = stored_conversation("c1");
  EXPECT_EQ(stored.message_count, 1);
  EXPECT_EQ(stored.created_by, (ActorRef{ActorKind::kUser, "u1"}));
  EXPECT_EQ(stored.status, store::ConversationStatus::kOpen);
  EXPECT_EQ(stored.visibility, "private");
  EXPECT_EQ(stored.last_message_at, clock_->now());
  EXPECT_EQ(record, stored);  // the caller's record carries what was stored
  ASSERT_TRUE(stored.reply_stats.has_value());
  EXPECT_TRUE(stored.reply_stats->opened);
  EXPECT_EQ(stored.reply_stats->recent_authors, std::vector<std::string>{"user:u1"});
  // The stored message names its author; its provider form is kept beside it.
  const auto rows = stores_.conversation_store->list_messages("org", "c1").value();
  auto message = parse_chat_message(rows[0].chat_json);
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->author, (ActorRef{ActorKind::kUser, "u1"}));
  EXPECT_EQ(rows[0].api_json,
            R"([{"role":"user","content":[{"type":"text","text":"hello"}]}])");
  // The people side: the default participants stored, the owner's member entry, the authorship.
  EXPECT_EQ(stores_.people_store->list_participants("org", "c1").value().size(), 2u);
  auto entry = stores_.people_store->get_member_entry("org", "ws", "u1", "c1").value();
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->kind, store::ConversationKind::kDirect);
  EXPECT_EQ(entry->peer_key, "agent:ruk");
  EXPECT_EQ(stores_.people_store->list_authored_messages("org", "u1").value().size(), 1u);
}

// A writer whose count is stale loses one race, waits 40 ms plus its jitter and takes the next free place.
TEST_P(MessageAppend, StaleCountCostsOneConflictAndOneWait) {
  auto record = add_conversation("c1", "u1");
  auto writer = record;  // read before the other message arrived
  ASSERT_TRUE(append_conversation_message(services(), record, user_message("a", clock_->now()), {}));
  pacing_.random = 27;  // jitter 27 % 20 = 7 ms
  ASSERT_TRUE(append_conversation_message(services(), writer, user_message("b", clock_->now()), {}));
  EXPECT_EQ(pacing_.sleeps, (std::vector<std::chrono::milliseconds>{47ms}));
  EXPECT_EQ(stored_ids("c1"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(stored_conversation("c1").message_count, 2);
}

// 21 attempts and 20 waits from the table, then "chat_busy"; nothing of this message is stored.
TEST_P(MessageAppend, TwentyRetriesThenChatBusy) {
  auto record = add_conversation("c1", "u1");
  auto contended = contend();
  contended->rivals = 1000;
  auto appended = append_conversation_message(services(), record, user_message("mine", clock_->now()), {});
  ASSERT_FALSE(appended.has_value());
  EXPECT_EQ(appended.error().status, 409);
  EXPECT_EQ(appended.error().code, "chat_busy");
  EXPECT_EQ(appended.error().message, "the chat changed too often to store this message; send it again");
  EXPECT_EQ(contended->appends, 21);
  std::vector<std::chrono::milliseconds> expected = {40ms, 80ms, 160ms, 320ms, 640ms, 1280ms};
  expected.resize(20, 2000ms);
  EXPECT_EQ(pacing_.sleeps, expected);
  const auto ids = stored_ids("c1");
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "mine"), 0);
}

// A retried call (the same message id, whatever its count says) stores nothing twice and succeeds.
TEST_P(MessageAppend, SameMessageTwiceIsStoredOnce) {
  auto record = add_conversation("c1", "u1");
  auto retry = record;
  const auto message = user_message("m0", clock_->now());
  ASSERT_TRUE(append_conversation_message(services(), record, message, {}));
  ASSERT_TRUE(append_conversation_message(services(), record, message, {}));  // same place
  ASSERT_TRUE(append_conversation_message(services(), retry, message, {}));   // stale count too
  ASSERT_TRUE(append_conversation_message(services(), record, user_message("m1", clock_->now()), {}));
  ASSERT_TRUE(append_conversation_message(services(), retry, message, {}));  // now behind another message
  EXPECT_EQ(stored_ids("c1"), (std::vector<std::string>{"m0", "m1"}));
  EXPECT_TRUE(pacing_.sleeps.empty());
  EXPECT_EQ(stored_conversation("c1").message_count, 2);
}

TEST_P(MessageAppend, RecordStepKeepsWhatOthersChangedAndTheLatestTime) {
  auto record = add_conversation("c1", "u1");
  const Instant first = clock_->now();
  ASSERT_TRUE(append_conversation_message(services(), record, user_message("m0", first), {}));
  auto stale = record;
  auto renamed = stored_conversation("c1");
  renamed.title = "Renamed";
  renamed.pinned = true;
  renamed.status = store::ConversationStatus::kDone;
  ASSERT_TRUE(stores_.conversation_store->put_conversation(renamed, {}).has_value());
  // An older message doesn't move last_message_at back.
  ASSERT_TRUE(append_conversation_message(services(), stale, user_message("m1", first.minus(1h)), {}));
  const auto stored = stored_conversation("c1");
  EXPECT_EQ(stored.title, "Renamed");
  EXPECT_TRUE(stored.pinned);
  EXPECT_EQ(stored.status, store::ConversationStatus::kDone);
  EXPECT_EQ(stored.last_message_at, first);
  EXPECT_EQ(stored.message_count, 2);
  EXPECT_EQ(stored.reply_stats->count, 1u);
}

TEST_P(MessageAppend, EveryStoredMessageIsAnnouncedWithTheRecord) {
  auto record = add_conversation("c1", "u1");
  ASSERT_TRUE(append_conversation_message(services(), record, user_message("m0", clock_->now()), {}));
  const auto page = stores_.outbox_store
                        ->list_unpublished_outbox(static_cast<std::int32_t>(events::event_shard("org")), std::nullopt,
                                                  Instant::max(), 100)
                        .value();
  const auto posted = std::count_if(page.events.begin(), page.events.end(), [](const auto& e) {
    return e.subject == "ruk.events.v1.conversation.message_posted";
  });
  EXPECT_EQ(posted, 1);
}

// A conversation deleted while its message was stored: the message stays, nothing else is written.
TEST_P(MessageAppend, ConversationGoneAfterTheRowIsNoFailure) {
  auto record = add_conversation("c1", "u1");
  ASSERT_TRUE(stores_.conversation_ux_store->delete_conversation(record, {}).has_value());
  ASSERT_TRUE(append_conversation_message(services(), record, user_message("m0", clock_->now()), {}));
  EXPECT_FALSE(stores_.conversation_store->get_conversation("org", "c1").value().has_value());
  EXPECT_EQ(stored_ids("c1"), std::vector<std::string>{"m0"});
}

// Writers racing for one conversation on real threads: every message stored once, the log without
// gaps, and the record's count the number of messages.
TEST_P(MessageAppend, RacingWritersKeepAGapFreeLog) {
  add_conversation("c1", "u1");
  auto racing = services();
  racing.pacing.sleep = [](std::chrono::milliseconds, std::stop_token) {
    std::this_thread::yield();
    return true;
  };
  racing.pacing.random = [] { return std::uint64_t{0}; };
  constexpr int kWriters = 4;
  constexpr int kEach = 10;
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      auto record = stored_conversation("c1");
      for (int i = 0; i < kEach; ++i) {
        const auto message = user_message("w" + std::to_string(w) + "-" + std::to_string(i), clock_->now());
        if (!append_conversation_message(racing, record, message, {})) ++failures;
      }
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(failures, 0);
  const auto rows = stores_.conversation_store->list_messages("org", "c1").value();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kWriters * kEach));
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].seq, static_cast<std::int64_t>(i));
  EXPECT_EQ(stored_conversation("c1").message_count, kWriters * kEach);
}

// Two record steps racing: the one that read the record before the other's append finishes
// last, yet the stored count, latest time and reply summary keep the later append.
TEST_P(MessageAppend, LateRecordStepTakesNothingBack) {
  auto record = add_conversation("c1", "u1");
  ASSERT_TRUE(append_conversation_message(services(), record, user_message("m0", clock_->now()), {}));
  const auto after_first = stored_conversation("c1");
  clock_->advance(std::chrono::seconds(5));
  ASSERT_TRUE(append_conversation_message(services(), record, user_message("m1", clock_->now()), {}));
  const auto after_second = stored_conversation("c1");
  ASSERT_EQ(after_second.message_count, 2);

  auto late = after_first;
  late.title = "renamed by the late writer";
  ASSERT_TRUE(stores_.conversation_ux_store->put_conversation_record(late, {}).has_value());
  const auto stored = stored_conversation("c1");
  EXPECT_EQ(stored.message_count, 2);
  EXPECT_EQ(stored.last_message_at, after_second.last_message_at);
  EXPECT_EQ(stored.reply_stats, after_second.reply_stats);
  EXPECT_EQ(stored.title, "renamed by the late writer");  // the rest is the writer's own
}

TEST(AppendRetryWait, FollowsTheTable) {
  const std::pair<int, std::chrono::milliseconds> table[] = {{1, 40ms},   {2, 80ms},    {3, 160ms},  {4, 320ms},
                                                              {5, 640ms}, {6, 1280ms},  {7, 2000ms}, {20, 2000ms}};
  for (const auto& [retry, wait] : table) EXPECT_EQ(append_retry_wait(retry), wait) << retry;
}

INSTANTIATE_TEST_SUITE_P(Stores, MessageAppend, ::testing::Values(StoreKind::kMemory, StoreKind::kSqlite), store_name);

}  // namespace
}  // namespace ruk::conversations::testing
