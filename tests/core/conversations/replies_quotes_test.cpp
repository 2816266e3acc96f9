// Reply summaries (advanced per message, recounted when they can't be), the feed readers of a
// thread, quotes checked and built, branches, participants and mention links.
#include "conversation_fixture.hpp"
#include "ruk/core/conversations/branches.hpp"
#include "ruk/core/conversations/chat_codec.hpp"
#include "ruk/core/events/event_builder.hpp"
#include "ruk/core/store/conversation_ux_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/conversations/mention_links.hpp"
#include "ruk/core/conversations/participants.hpp"
#include "ruk/core/conversations/quotes.hpp"
#include "ruk/core/conversations/reply_stats.hpp"

namespace ruk::conversations::testing {
namespace {

using namespace std::chrono_literals;

ChatMessage by(const std::string& id, ChatRole role, std::optional<ActorRef> author, Instant at) {
  ChatMessage m;
  m.id = id;
  m.role = role;
  m.author = std::move(author);
  m.parts = {TextPart{"text of " + id}};
  m.created_at = at;
  return m;
}

const Instant kT0 = Instant::from_unix_seconds(1'700'000'000);
const ActorRef kAnn{ActorKind::kUser, "ann"};
const ActorRef kBot{ActorKind::kAgent, "bot"};

TEST(ReplyStats, SummaryOfAThread) {
  ReplyStats stats = empty_reply_stats();
  auto deleted = by("m3", ChatRole::kUser, kAnn, kT0.plus(3s));
  deleted.deleted_at = kT0.plus(4s);
  add_reply_to_stats(stats, by("m0", ChatRole::kSystem, std::nullopt, kT0), 0);  // never opens
  EXPECT_FALSE(stats.opened);
  add_reply_to_stats(stats, by("m1", ChatRole::kUser, kAnn, kT0.plus(1s)), 1);
  EXPECT_TRUE(stats.opened);
  EXPECT_EQ(stats.count, 0u);
  EXPECT_FALSE(stats.last_at.has_value());
  add_reply_to_stats(stats, by("m2", ChatRole::kAssistant, kBot, kT0.plus(2s)), 2);
  add_reply_to_stats(stats, deleted, 3);
  add_reply_to_stats(stats, by("old", ChatRole::kUser, kAnn, kT0), 4);  // older: counted, not latest
  EXPECT_EQ(stats.through_seq, 4);
  EXPECT_EQ(stats.count, 2u);
  EXPECT_EQ(stats.last_by, kBot);
  EXPECT_EQ(stats.last_at, kT0.plus(2s));
  EXPECT_EQ(stats.recent_authors, (std::vector<std::string>{"user:ann", "agent:bot"}));
}

TEST(ReplyStats, RecentAuthorsKeepSixteen) {
  ReplyStats stats = empty_reply_stats();
  for (int i = 0; i < 17; ++i) {
    add_reply_to_stats(stats, by("m" + std::to_string(i), ChatRole::kUser, ActorRef{ActorKind::kUser, "p" + std::to_string(i)}, kT0), i);
  }
  add_reply_to_stats(stats, by("again", ChatRole::kUser, ActorRef{ActorKind::kUser, "p5"}, kT0), 17);
  ASSERT_EQ(stats.recent_authors->size(), 16u);
  EXPECT_EQ(stats.recent_authors->front(), "user:p5");
  EXPECT_EQ(std::count(stats.recent_authors->begin(), stats.recent_authors->end(), "user:p5"), 1);
  EXPECT_EQ(std::count(stats.recent_authors->begin(), stats.recent_authors->end(), "user:p0"), 0);
}

TEST(ReplyStats, IncrementOrRecount) {
  const auto m = by("m", ChatRole::kUser, kAnn, kT0);
  ReplyStats three = empty_reply_stats();
  three.through_seq = 3;
  EXPECT_EQ(apply_reply_increment(three, 3, m), three);          // already seen
  EXPECT_FALSE(apply_reply_increment(three, 5, m).has_value());  // a gap
  ReplyStats old_form = three;
  old_form.recent_authors.reset();
  EXPECT_FALSE(apply_reply_increment(old_form, 4, m).has_value());
  EXPECT_EQ(apply_reply_increment(three, 4, m)->through_seq, 4);
  EXPECT_FALSE(apply_reply_increment(std::nullopt, 1, m).has_value());
  EXPECT_TRUE(apply_reply_increment(std::nullopt, 0, m)->opened);
}

class ThreadReads : public ConversationFixture {
 protected:
  void SetUp() override {
    ConversationFixture::SetUp();
    conversation_ = add_conversation("c1", "ann");
  }
  void put(const ChatMessage& m) {
    const std::int64_t seq = next_++;
    ASSERT_TRUE(stores_.conversation_store
                    ->append_message("org", "c1", {m.id, seq, m.created_at, serialize_chat_message(m), "[]"})
                    .has_value());
  }
  store::ConversationRecord conversation_;
  std::int64_t next_ = 0;
};

TEST_P(ThreadReads, RecountSkipsUnreadableRowsAndFeedShowsLatestReplies) {
  put(by("m0", ChatRole::kUser, std::nullopt, kT0));  // legacy: the owner is its author
  ASSERT_TRUE(stores_.conversation_store->append_message("org", "c1", {"bad", next_++, kT0, "{", "[]"}).has_value());
  for (int i = 1; i <= 7; ++i) put(by("r" + std::to_string(i), ChatRole::kAssistant, kBot, kT0.plus(std::chrono::seconds(i))));
  auto stats = refresh_reply_stats(services(), conversation_);
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ(stats->through_seq, 8);
  EXPECT_EQ(stats->count, 7u);
  EXPECT_EQ(stats->recent_authors, (std::vector<std::string>{"agent:bot", "user:ann"}));
  EXPECT_EQ(stored_conversation("c1").reply_stats, *stats);

  conversation_.reply_stats = *stats;
  auto latest = load_latest_replies(services(), conversation_);
  ASSERT_TRUE(latest.has_value());
  std::vector<std::string> ids;
  for (const auto& m : *latest) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"r5", "r6", "r7"}));
  EXPECT_EQ(load_thread_opening_message(services(), conversation_)->id, "m0");
  conversation_.reply_stats.reset();
  EXPECT_FALSE(load_latest_replies(services(), conversation_).has_value());
}

TEST_P(ThreadReads, DeletedOpeningMessageIsNotShown) {
  auto opening = by("m0", ChatRole::kUser, kAnn, kT0);
  opening.deleted_at = kT0;
  put(by("n", ChatRole::kSystem, std::nullopt, kT0));
  put(opening);
  put(by("m1", ChatRole::kUser, kAnn, kT0));
  EXPECT_FALSE(load_thread_opening_message(services(), conversation_).has_value());
  EXPECT_EQ(refresh_reply_stats(services(), conversation_)->count, 1u);  // the next message is a reply
}

TEST_P(ThreadReads, QuotesMustNameAnEarlierReadableMessage) {
  put(by("m0", ChatRole::kUser, kAnn, kT0));
  put(by("sys", ChatRole::kSystem, std::nullopt, kT0));
  auto gone = by("gone", ChatRole::kUser, kAnn, kT0);
  gone.deleted_at = kT0;
  put(gone);
  put(by("m3", ChatRole::kUser, kAnn, kT0));
  struct Case {
    const char* quoted;
    std::optional<std::string> carrying;
    bool accepted;
  };
  const Case cases[] = {
      {" m0 ", std::nullopt, true},   {"m3", std::nullopt, true},      {"m3", std::string("new"), true},
      {"", std::nullopt, false},       {"missing", std::nullopt, false}, {"sys", std::nullopt, false},
      {"gone", std::nullopt, false},   {"m3", std::string("m3"), false}, {"m3", std::string("m0"), false},
  };
  for (const auto& c : cases) {
    auto quoted = validate_quote_input(services(), conversation_, QuoteInput{c.quoted}, c.carrying);
    EXPECT_EQ(quoted.has_value(), c.accepted) << c.quoted << " in " << c.carrying.value_or("-");
    if (!quoted) {
      EXPECT_EQ(quoted.error().field, "quote.message_id");
      EXPECT_EQ(quoted.error().reason, "not_quotable");
    }
  }
}

TEST_P(ThreadReads, AttachedQuotesCarryAnExcerptOrTheDeletedForm) {
  auto quoted = by("m0", ChatRole::kUser, kAnn, kT0);
  quoted.parts = {TextPart{"Hi [Bo](ruk-user:bo),\n  see   this"}};
  put(quoted);
  ChatMessage reply = by("m1", ChatRole::kUser, kAnn, kT0);
  reply.quote = MessageQuote{"m0", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false};
  ASSERT_TRUE(attach_message_quote(services(), "org", "c1", reply).has_value());
  EXPECT_EQ(reply.quote,
            (MessageQuote{"m0", kAnn, std::nullopt, kT0, std::string("Hi @Bo, see this"), false}));
  reply.quote = MessageQuote{"nowhere", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false};
  ASSERT_TRUE(attach_message_quote(services(), "org", "c1", reply).has_value());
  EXPECT_EQ(reply.quote, (MessageQuote{"nowhere", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true}));
}

INSTANTIATE_TEST_SUITE_P(Stores, ThreadReads, ::testing::Values(StoreKind::kMemory, StoreKind::kSqlite), store_name);

TEST(ParticipantKeys, RequestLists) {
  auto ok = parse_participant_key_list(std::vector<std::string>{" user:u1 ", "user:u1", "agent:ruk"});
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, (std::vector<std::string>{"user:u1", "agent:ruk"}));
  for (const char* bad : {"user:", "team:5", "agent", "User:5"}) {
    auto refused = parse_participant_key_list(std::vector<std::string>{bad});
    ASSERT_FALSE(refused.has_value()) << bad;
    EXPECT_EQ(refused.error().reason, "invalid_participant");
  }
  std::vector<std::string> many;
  for (int i = 0; i < 25; ++i) many.push_back("user:u" + std::to_string(i));
  EXPECT_EQ(parse_participant_key_list(many).error().reason, "too_many");
  many.push_back("bad");  // every text is read before the keys are counted
  EXPECT_EQ(parse_participant_key_list(many).error().reason, "invalid_participant");
}

// Editing a message replaces the tail from it on: the old rows go, the new tail and both fork
// versions are stored with their events, and the record's count and reply summary follow the
// shorter conversation rather than keeping the old, larger figures.
TEST_P(ThreadReads, BranchReplacesTheTailAndRecountsTheRecord) {
  for (int i = 0; i < 4; ++i) {
    put(by("m" + std::to_string(i), i % 2 ? ChatRole::kAssistant : ChatRole::kUser, i % 2 ? kBot : kAnn,
           kT0.plus(std::chrono::seconds(i))));
  }
  conversation_.message_count = 4;
  conversation_.reply_stats = recompute_reply_stats(services(), conversation_).value();
  ASSERT_TRUE(stores_.conversation_store->put_conversation(conversation_, {}).has_value());
  ASSERT_EQ(conversation_.reply_stats->count, 3u);

  const auto edited = by("m2-edit", ChatRole::kUser, kAnn, kT0.plus(10s));
  store::BranchChange change;
  change.delete_messages = {2, 3};
  change.put_messages = {{edited.id, 2, edited.created_at, serialize_chat_message(edited), "[]"}};
  change.put_forks = {{2, 0, false, R"({"rows":2})", kT0.plus(10s)}, {2, 1, true, std::nullopt, kT0.plus(10s)}};
  ASSERT_TRUE(store_branch_version(services(), conversation_, change, {"m2", BranchKind::kEdit, 1, 2, "run-1"}, 2)
                  .has_value());

  const auto read = load_messages_and_forks(services(), "org", "c1").value();
  std::vector<std::string> ids;
  for (const auto& row : read.messages) ids.push_back(row.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"m0", "m1", "m2-edit"}));
  ASSERT_EQ(read.forks.size(), 2u);
  EXPECT_TRUE(read.forks[1].active);

  const auto stored = stored_conversation("c1");
  EXPECT_EQ(stored.message_count, 3);
  ASSERT_TRUE(stored.reply_stats.has_value());
  EXPECT_EQ(stored.reply_stats->through_seq, 2);
  EXPECT_EQ(stored.reply_stats->count, 2u);
  EXPECT_EQ(stored.reply_stats->last_by, kAnn);

  const auto page = stores_.outbox_store
                        ->list_unpublished_outbox(static_cast<std::int32_t>(events::event_shard("org")), std::nullopt,
                                                  Instant::max(), 100)
                        .value();
  std::vector<std::string> subjects;
  for (const auto& e : page.events) subjects.push_back(e.subject);
  EXPECT_EQ(subjects, (std::vector<std::string>{"ruk.events.v1.conversation.branched",
                                                "ruk.events.v1.conversation.message_posted"}));
}

TEST(ParticipantKeys, DefaultsAndMentions) {
  store::ConversationRecord c;
  c.id = "c1";
  c.organisation_id = "org";
  c.user_id = "u1";
  EXPECT_EQ(default_participants(c, kT0).size(), 2u);
  c.created_by = ActorRef{ActorKind::kServiceIdentity, "si"};
  const auto only_agent = default_participants(c, kT0);
  ASSERT_EQ(only_agent.size(), 1u);
  EXPECT_EQ(participant_key(only_agent[0]), "agent:ruk");

  ChatMessage m = by("m", ChatRole::kUser, kAnn, kT0);
  m.parts = {TextPart{"hey [Bo](ruk-user:bo)"}};
  EXPECT_TRUE(mentioned_user_ids(m).empty());  // a person's links count only through `mentions`
  m.role = ChatRole::kAssistant;
  EXPECT_EQ(mentioned_user_ids(m), std::vector<std::string>{"bo"});
}

TEST(MentionLinks, FoundInTextOrder) {
  EXPECT_EQ(mentioned_participants("[A](ruk-agent:a1) [B](ruk-user:b2) [A](ruk-agent:a1) ](ruk-user:) ](ruk-user:x y)"),
            (std::vector<std::string>{"agent:a1", "user:b2"}));
  const auto plain = [](std::string_view label, std::string_view) { return std::optional<std::string>("@" + std::string(label)); };
  EXPECT_EQ(rewrite_mention_links("[x](https://a) [Ann](ruk-user:u-1_a)", plain), "[x](https://a) @Ann");
  EXPECT_EQ(rewrite_mention_links("\\[Ann](ruk-user:u1)", plain), "\\[Ann](ruk-user:u1)");
  EXPECT_EQ(rewrite_mention_links("\\\\[Ann](ruk-user:u1)", plain), "\\\\@Ann");
  EXPECT_EQ(rewrite_mention_links("](ruk-user:u1)", plain), "](ruk-user:u1)");
}

}  // namespace
}  // namespace ruk::conversations::testing
