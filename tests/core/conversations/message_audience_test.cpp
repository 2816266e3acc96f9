// Whom a message reaches: the sole agent of a chat, a channel agent, mentions of agents and people
// inside and outside the conversation, quotes, and the invite refusal.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include "ruk/core/conversations/message_audience.hpp"

namespace ruk::conversations {
namespace {

using store::ActorRef;
using store::ActorType;
using Keys = std::vector<std::string>;

const ActorRef kAlice{ActorType::kUser, "alice"};

TEST(MessageAudience, Cases) {
  struct Case {
    const char* name;
    AudienceInput input;
    MessageAudience expected;
  };
  const ChannelReach members_only{false, {"bob"}};
  const ChannelReach open_channel{true, {}};
  const Case cases[] = {
      {"private chat of one person and one agent",
       {.participant_keys = {"user:alice", "agent:a"}, .creator = kAlice, .actor = kAlice},
       {.agents = {"a"}}},
      {"two people: the agent answers only when mentioned",
       {.participant_keys = {"user:alice", "user:bob", "agent:a"}, .creator = kAlice, .actor = kAlice},
       {}},
      {"a service identity's chat answers that identity",
       {.participant_keys = {"agent:a"}, .creator = {ActorType::kServiceIdentity, "si"},
        .actor = {ActorType::kServiceIdentity, "si"}},
       {.agents = {"a"}}},
      {"a person outside a service identity's chat",
       {.participant_keys = {"agent:a"}, .creator = {ActorType::kServiceIdentity, "si"}, .actor = kAlice},
       {}},
      {"channel agent for a person",
       {.channel_agent = "c", .participant_keys = {"user:alice", "user:bob"}, .creator = kAlice, .actor = kAlice,
        .visibility = ContainerKind::kChannel},
       {.agents = {"c"}}},
      {"no channel agent for an agent",
       {.channel_agent = "c", .participant_keys = {"user:alice", "agent:a"}, .mentions = {"user:alice"},
        .creator = kAlice, .actor = {ActorType::kAgent, "a"}, .visibility = ContainerKind::kChannel},
       {.notify = {"alice"}}},
      {"agents in and out of a private conversation",
       {.participant_keys = {"user:alice", "user:bob", "agent:a"}, .mentions = {"agent:a", "agent:b", "agent:b"},
        .creator = kAlice, .actor = kAlice},
       {.agents = {"a"}, .invite = {"agent:b"}}},
      {"an agent outside a channel thread is passed over",
       {.participant_keys = {"user:alice", "user:bob"}, .mentions = {"agent:b"}, .creator = kAlice, .actor = kAlice,
        .visibility = ContainerKind::kChannel},
       {}},
      {"mentioning oneself",
       {.participant_keys = {"user:alice", "user:bob"}, .mentions = {"user:alice"}, .creator = kAlice,
        .actor = kAlice},
       {}},
      {"a person outside a conversation open to the space",
       {.participant_keys = {"user:alice"}, .mentions = {"user:u", "user:u"}, .creator = kAlice, .actor = kAlice,
        .visibility = ContainerKind::kOpen},
       {.notify = {"u"}}},
      {"a person outside a private conversation",
       {.participant_keys = {"user:alice"}, .mentions = {"user:u", "user:u"}, .creator = kAlice, .actor = kAlice},
       {.invite = {"user:u"}}},
      {"members-only channel: members notified, others invited",
       {.participant_keys = {"user:alice"}, .mentions = {"user:bob", "user:u"}, .reach = members_only,
        .creator = kAlice, .actor = kAlice, .visibility = ContainerKind::kChannel},
       {.invite = {"user:u"}, .notify = {"bob"}}},
      {"open channel: anyone notified",
       {.participant_keys = {"user:alice"}, .mentions = {"user:u"}, .reach = open_channel, .creator = kAlice,
        .actor = kAlice, .visibility = ContainerKind::kChannel},
       {.notify = {"u"}}},
      {"an agent mentioning an agent still notifies people",
       {.participant_keys = {"user:alice", "user:bob", "agent:a", "agent:b"}, .mentions = {"agent:b", "user:bob"},
        .creator = kAlice, .actor = {ActorType::kAgent, "a"}},
       {.notify = {"bob"}}},
      {"a quoted agent answers when none was chosen",
       {.quoted_agent = "agent:q", .participant_keys = {"user:alice", "user:bob", "agent:q"}, .creator = kAlice,
        .actor = kAlice},
       {.agents = {"q"}}},
      {"a mentioned agent wins over the quote",
       {.quoted_agent = "agent:q", .participant_keys = {"user:alice", "user:bob", "agent:q", "agent:a"},
        .mentions = {"agent:a"}, .creator = kAlice, .actor = kAlice},
       {.agents = {"a"}}},
      {"texts that are not keys",
       {.participant_keys = {"user:alice", "user:bob"}, .mentions = {"team:x", "user:", "agent:", "bob"},
        .creator = kAlice, .actor = kAlice},
       {}},
  };
  for (const auto& c : cases) EXPECT_EQ(message_audience(c.input), c.expected) << c.name;
}

TEST(MessageAudience, SoleAgentNeedsExactlyOneAgent) {
  EXPECT_EQ(sole_agent(ContainerKind::kPrivate, ActorType::kUser, Keys{"user:u", "agent:a"}), "a");
  EXPECT_EQ(sole_agent(ContainerKind::kOpen, ActorType::kUser, Keys{"user:u", "agent:a"}), std::nullopt);
  EXPECT_EQ(sole_agent(ContainerKind::kPrivate, ActorType::kUser, Keys{"agent:a", "agent:b"}), std::nullopt);
  // A text that is no key still counts toward the total.
  EXPECT_EQ(sole_agent(ContainerKind::kPrivate, ActorType::kUser, Keys{"user:u", "agent:a", "x"}), std::nullopt);
  EXPECT_EQ(sole_agent(ContainerKind::kOpen, ActorType::kServiceIdentity, Keys{"agent:a"}), "a");
  EXPECT_EQ(sole_agent(ContainerKind::kPrivate, ActorType::kUser, Keys{}), std::nullopt);
}

TEST(MessageAudience, ChannelReachOfAnAccessRecord) {
  ConversationAccess access;
  EXPECT_FALSE(channel_reach(access).open_channel);
  access.channel = ChannelAccess{};
  access.channel->channel_id = "ch";
  access.channel->members = {"u2", "u1"};
  EXPECT_TRUE(channel_reach(access).open_channel);
  EXPECT_TRUE(channel_reach(access).members.empty());
  access.channel->membership = store::ChannelMembership::kInvited;
  EXPECT_EQ(channel_reach(access).members, (Keys{"u1", "u2"}));
}

TEST(MessageAudience, InviteRequiredNamesTheKeys) {
  const auto error = invite_required_error(Keys{"user:u", "agent:b"});
  EXPECT_EQ(error.status, 409);
  EXPECT_EQ(error.code, "invite_required");
  EXPECT_EQ(error.message, "the message mentions someone who isn't in this conversation; invite them first");
  EXPECT_EQ(boost::json::serialize(*error.details), R"({"participants":["user:u","agent:b"]})");
}

}  // namespace
}  // namespace ruk::conversations
