// Channels with their names, members and conversations; asks and mutes; push subscriptions.
#include <gtest/gtest.h>

#include "memory_fixture.hpp"
#include "ruk/core/store/activity_key.hpp"
#include "ruk/core/store/ask_store.hpp"
#include "ruk/core/store/channel_store.hpp"
#include "ruk/core/store/push_subscription_store.hpp"

namespace ruk::store::memory::testing {
namespace {

ChannelRecord channel(std::string id, std::string name, std::string space = "w") {
  ChannelRecord c;
  c.organisation_id = "o";
  c.workspace_id = std::move(space);
  c.id = std::move(id);
  c.name = std::move(name);
  return c;
}

ChannelMemberRecord member(std::string channel_id, std::string user, std::string space = "w") {
  ChannelMemberRecord m;
  m.organisation_id = "o";
  m.workspace_id = std::move(space);
  m.channel_id = std::move(channel_id);
  m.user_id = std::move(user);
  return m;
}

std::vector<OutboxEvent> one_event() {
  OutboxEvent e;
  e.id = "e";
  return {e};
}

class ChannelTest : public MemoryStoreTest {
 protected:
  ChannelStore& channels() { return *stores.channel_store; }
  std::size_t outbox_size() {
    return store->locked([](LockedStore& held) { return held.outbox().events.size(); });
  }
};

const CreateChannelOutcome kCreated{CreateChannelOutcome::Kind::kCreated, {}};
const UpdateChannelOutcome kUpdated{UpdateChannelOutcome::Kind::kUpdated, {}};

// Names clash by key within a space; existing ids are refused before names.
TEST_F(ChannelTest, CreateChecksIdThenName) {
  ASSERT_EQ(*channels().create_channel(channel("c1", "design"), {}, {}), kCreated);
  EXPECT_EQ(*channels().create_channel(channel("c2", "Design"), {}, one_event()),
            (CreateChannelOutcome{CreateChannelOutcome::Kind::kNameTaken, "c1"}));
  EXPECT_EQ(*channels().create_channel(channel("c1", "free"), {}, one_event()),
            (CreateChannelOutcome{CreateChannelOutcome::Kind::kAlreadyExists, {}}));
  EXPECT_EQ(outbox_size(), 0u);
  EXPECT_EQ(*channels().create_channel(channel("c3", "Design", "w2"), {}, {}), kCreated);
  std::vector<ChannelMemberRecord> members{member("other", "u", "w"), member("x", "u", "w")};
  members[1].added_by = "second";
  ASSERT_EQ(*channels().create_channel(channel("c4", "team"), members, {}), kCreated);
  auto listed = *channels().list_channel_members("o", "c4");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].added_by, "second");
}

// Renames: a case change keeps the entry, a taken name refuses, a free name frees the old one.
TEST_F(ChannelTest, RenamesMoveTheName) {
  ASSERT_EQ(*channels().create_channel(channel("c1", "Sales"), {}, {}), kCreated);
  ASSERT_EQ(*channels().create_channel(channel("c2", "Ops"), {}, {}), kCreated);
  EXPECT_EQ(*channels().update_channel(channel("c1", "SALES"), "Sales", {}), kUpdated);
  EXPECT_EQ(*channels().update_channel(channel("c1", "ops"), "SALES", one_event()),
            (UpdateChannelOutcome{UpdateChannelOutcome::Kind::kNameTaken, "c2"}));
  EXPECT_EQ((*channels().get_channel("o", "c1"))->name, "SALES");
  EXPECT_EQ(*channels().update_channel(channel("c1", "Deals"), "SALES", {}), kUpdated);
  EXPECT_EQ(*channels().create_channel(channel("c3", "sales"), {}, {}), kCreated);
  EXPECT_EQ(*channels().update_channel(channel("c9", "New"), "Old", {}), kUpdated);
  EXPECT_EQ(channels().create_channel(channel("c8", "new"), {}, {})->kind, CreateChannelOutcome::Kind::kNameTaken);
  auto listed = *channels().list_channels("o", "w");
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed.front().id, "c1");
}

// Deleting frees the name and drops members and conversations of that channel only.
TEST_F(ChannelTest, DeleteClearsTheChannel) {
  ASSERT_EQ(*channels().create_channel(channel("c1", "a"), std::vector{member("c1", "u")}, {}), kCreated);
  ASSERT_EQ(*channels().create_channel(channel("c2", "b"), std::vector{member("c2", "u")}, {}), kCreated);
  ASSERT_TRUE(channels().touch_channel_conversation("o", "c1", "t1", at_ms(1), {}));
  ASSERT_TRUE(channels().touch_channel_conversation("o", "c2", "t2", at_ms(1), {}));
  // The copy's name does not matter: the channel's own name is freed.
  ASSERT_TRUE(channels().delete_channel(channel("c1", "renamed"), one_event()));
  EXPECT_EQ(*channels().create_channel(channel("c5", "A"), {}, {}), kCreated);
  ASSERT_TRUE(channels().delete_channel(channel("c1", "a"), one_event()));
  EXPECT_EQ(channels().create_channel(channel("c6", "b"), {}, {})->kind, CreateChannelOutcome::Kind::kNameTaken);
  EXPECT_TRUE(channels().list_channel_members("o", "c1")->empty());
  EXPECT_TRUE(channels().list_channel_conversations("o", "c1", PageRequest{})->items.empty());
  EXPECT_EQ(channels().list_channel_conversations("o", "c2", PageRequest{})->items.size(), 1u);
  EXPECT_EQ(*channels().list_user_channels("o", "w", "u"), std::vector<std::string>{"c2"});
  EXPECT_TRUE(channels().list_user_channels("o", "w9", "u")->empty());
  EXPECT_EQ(outbox_size(), 2u);
}

// Conversation times move forward by the interval within a channel; a move takes the new time.
TEST_F(ChannelTest, ConversationTouchesAndPages) {
  const auto interval = std::chrono::seconds(30);
  ASSERT_TRUE(channels().touch_channel_conversation("o", "c", "t", at_ms(600'000), interval));
  ASSERT_TRUE(channels().touch_channel_conversation("o", "c", "t", at_ms(620'000), interval));
  EXPECT_EQ(channels().list_channel_conversations("o", "c", PageRequest{})->items[0].last_message_at, at_ms(600'000));
  ASSERT_TRUE(channels().touch_channel_conversation("o", "c", "t", at_ms(630'000), interval));
  ASSERT_TRUE(channels().touch_channel_conversation("o", "c", "t", at_ms(540'000), {}));
  EXPECT_EQ(channels().list_channel_conversations("o", "c", PageRequest{})->items[0].last_message_at, at_ms(630'000));
  ASSERT_TRUE(channels().touch_channel_conversation("o", "d", "t", at_ms(1), interval));
  EXPECT_TRUE(channels().list_channel_conversations("o", "c", PageRequest{})->items.empty());

  for (auto id : {"a", "b", "c"}) ASSERT_TRUE(channels().touch_channel_conversation("o", "x", id, at_ms(5), {}));
  auto first = *channels().list_channel_conversations("o", "x", PageRequest{std::nullopt, 2});
  ASSERT_EQ(first.items.size(), 2u);
  EXPECT_EQ(first.items[0].conversation_id, "c");
  auto rest = *channels().list_channel_conversations("o", "x", PageRequest{first.next_cursor, 2});
  ASSERT_EQ(rest.items.size(), 1u);
  EXPECT_EQ(rest.items[0].conversation_id, "a");
  for (const char* bad : {"nocolon", ":a", "-:a", "1x:a", "99999999999999999999:a"})
    EXPECT_EQ(channels().list_channel_conversations("o", "x", PageRequest{std::string(bad), 5})->items.size(), 3u) << bad;
  EXPECT_EQ(channels().list_channel_conversations("o", "x", PageRequest{std::string("-5:z"), 5})->items.size(), 0u);
  ASSERT_TRUE(channels().remove_channel_conversation("o", "a"));
  EXPECT_EQ(channels().list_channel_conversations("o", "x", PageRequest{})->items.size(), 2u);
}

AskRecord ask(std::string id, std::int64_t created_ms, AskStatus status = AskStatus::kOpen) {
  AskRecord a;
  a.organisation_id = "o";
  a.id = std::move(id);
  a.workspace_id = "w";
  a.agent_id = "agent";
  a.status = status;
  a.created_at = at_ms(created_ms);
  a.acting_for = ActorRef{ActorType::kAgent, "agent"};
  return a;
}

using AskTest = ChannelTest;

// Transitions compare the stored status; recipients come from user, answerers and acting-for user.
TEST_F(AskTest, TransitionsAndRecipients) {
  auto& asks = *stores.ask_store;
  ASSERT_TRUE(asks.put_ask(ask("a1", 5), {}));
  auto answered = ask("a1", 5, AskStatus::kAnswered);
  EXPECT_FALSE(*asks.transition_ask(answered, AskStatus::kDraft, one_event()));
  EXPECT_TRUE(*asks.transition_ask(answered, AskStatus::kOpen, one_event()));
  EXPECT_FALSE(*asks.transition_ask(answered, AskStatus::kOpen, one_event()));
  EXPECT_FALSE(*asks.transition_ask(ask("never", 1), AskStatus::kOpen, {}));
  EXPECT_EQ(outbox_size(), 1u);

  auto addressed = ask("a2", 5);
  addressed.user_id = "U";
  addressed.workflow.emplace();
  addressed.workflow->answerers = {"U", "V"};
  addressed.acting_for = ActorRef{ActorType::kUser, "W"};
  ASSERT_TRUE(asks.put_ask(addressed, {}));
  for (auto who : {"U", "V", "W"}) EXPECT_EQ(asks.list_person_asks("o", who)->size(), 1u) << who;
  EXPECT_TRUE(asks.list_person_asks("o", "agent")->empty());
  EXPECT_EQ(ask_recipients(addressed), (std::vector<std::string>{"U", "V", "W"}));

  auto since = *asks.list_agent_asks_since("o", "w", "agent", at_ms(5));
  ASSERT_EQ(since.size(), 2u);
  EXPECT_EQ(since[0].id, "a2");  // same instant: greater id first
  auto just_before = ask("a0", 5);
  just_before.created_at = at_ms(5).minus(std::chrono::nanoseconds(1));
  ASSERT_TRUE(asks.put_ask(just_before, {}));
  EXPECT_EQ(asks.list_agent_asks_since("o", "w", "agent", at_ms(5))->size(), 2u);
  ASSERT_TRUE(asks.delete_ask(ask("missing", 1)));
}

// Mutes: one per person, space and agent; listed by space then agent.
TEST_F(AskTest, Mutes) {
  auto& asks = *stores.ask_store;
  for (auto [space, agent, ms] : {std::tuple{"s2", "a2", 1}, {"s2", "a1", 2}, {"s1", "a3", 3}, {"s2", "a2", 4}})
    ASSERT_TRUE(asks.mute_agent(AgentMuteRecord{"o", "u", space, agent, at_ms(ms)}, {}));
  auto mutes = *asks.list_mutes("o", "u");
  ASSERT_EQ(mutes.size(), 3u);
  EXPECT_EQ(mutes[0].workspace_id + "/" + mutes[0].agent_id, "s1/a3");
  EXPECT_EQ(mutes[1].agent_id, "a1");
  EXPECT_EQ(mutes[2].muted_at, at_ms(4));
  ASSERT_TRUE(asks.unmute_agent("o", "u", "s9", "a9", one_event()));
  EXPECT_EQ(outbox_size(), 1u);
}

PushSubscriptionRecord subscription(std::string id, std::int64_t created_ms, std::string org = "o") {
  PushSubscriptionRecord r;
  r.organisation_id = std::move(org);
  r.user_id = "u";
  r.id = std::move(id);
  r.endpoint = "https://push.example/same";
  r.created_at = at_ms(created_ms);
  return r;
}

using PushTest = ChannelTest;

// Oldest first, ties by id; delivery outcomes keep an absent success time; deletions per person.
TEST_F(PushTest, SubscriptionsKeepTheirFirstCreation) {
  auto& push = *stores.push_subscription_store;
  for (auto s : {subscription("a", 2), subscription("c", 1), subscription("b", 1), subscription("x", 1, "o2")})
    ASSERT_TRUE(push.put_push_subscription(s));
  std::vector<std::string> ids;
  const auto listed = push.list_push_subscriptions("o", "u");
  for (const auto& s : *listed) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"b", "c", "a"}));

  ASSERT_TRUE(push.update_push_subscription("o", "u", "a", at_ms(9), 0));
  ASSERT_TRUE(push.update_push_subscription("o", "u", "a", std::nullopt, 3));
  ASSERT_TRUE(push.update_push_subscription("o", "u", "nope", std::nullopt, 3));
  auto a = push.list_push_subscriptions("o", "u").value().back();
  EXPECT_EQ(a.last_success_at, at_ms(9));
  EXPECT_EQ(a.failures, 3u);
  EXPECT_EQ(push.list_push_subscriptions("o", "u")->size(), 3u);

  EXPECT_TRUE(*push.delete_push_subscription("o", "u", "a"));
  EXPECT_FALSE(*push.delete_push_subscription("o", "u", "a"));
  ASSERT_TRUE(push.delete_user_push_subscriptions("o", "u"));
  EXPECT_TRUE(push.list_push_subscriptions("o", "u")->empty());
  EXPECT_EQ(push.list_push_subscriptions("o2", "u")->size(), 1u);
}

}  // namespace
}  // namespace ruk::store::memory::testing
