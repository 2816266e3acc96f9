// The people side of posting over both stores, with the people features on: who may post, the
// first private message handing the chat to another agent, mentions that notify, invite or name
// agents the space does not enable.
#include "conversation_fixture.hpp"
#include "ruk/core/conversations/message_post.hpp"
#include "ruk/core/store/people_store.hpp"

namespace ruk::conversations::testing {
namespace {

// The space enables agents "a" and "b" only.
class SpaceAgents : public ConversationNeighbours {
 public:
  ConversationResult<std::vector<std::string>> enabled_space_agent_ids(const ConversationServices&,
                                                                       const std::string&,
                                                                       const std::string&) override {
    return std::vector<std::string>{"a", "b"};
  }
};

class PreparePost : public ConversationFixture {
 protected:
  void SetUp() override {
    ConversationFixture::SetUp();
    neighbours_ = std::make_shared<SpaceAgents>();
    open_people_gate();
    alice_ = add_user("alice");
    bob_ = add_user("bob");
    add_user("carol");
    add_space("ws", {"alice", "bob", "carol"});
  }

  ConversationResult<PreparedPost> post(const Caller& caller, const std::string& conversation_id, std::string text,
                                        std::optional<std::string> agent_id = std::nullopt) {
    return prepare_message_post(services(), caller,
                                PostRequest{"ws", conversation_id, std::move(text), std::nullopt, std::move(agent_id)});
  }

  std::optional<store::ParticipantState> state_of(const std::string& conversation_id, const std::string& key) {
    auto p = stores_.people_store->get_participant("org", conversation_id, key).value();
    return p ? std::optional(p->state) : std::nullopt;
  }

  store::ConversationRecord open_conversation(const std::string& id) {
    auto c = add_conversation(id, "alice");
    c.visibility = "workspace";
    EXPECT_TRUE(stores_.conversation_store->put_conversation(c, {}).has_value());
    return c;
  }

  Caller alice_;
  Caller bob_;
};

TEST_P(PreparePost, FirstPrivateMessageHandsTheChatToTheAskedAgent) {
  add_conversation("c1", "alice");
  auto prepared = post(alice_, "c1", "hello", "a");
  ASSERT_TRUE(prepared.has_value()) << prepared.error().code;
  EXPECT_EQ(prepared->turn_agent, "a");
  EXPECT_EQ(state_of("c1", "agent:a"), store::ParticipantState::kActive);
  EXPECT_EQ(state_of("c1", "agent:ruk"), store::ParticipantState::kRemoved);
  // The chat is now the agent's: a second post changes nobody.
  ASSERT_TRUE(post(alice_, "c1", "again", "a").has_value());
  EXPECT_EQ(state_of("c1", "agent:ruk"), store::ParticipantState::kRemoved);
  // An agent the space does not enable is refused before anything is written.
  add_conversation("c2", "alice");
  EXPECT_EQ(post(alice_, "c2", "hello", "z").error().code, "agent_not_enabled");
  EXPECT_EQ(state_of("c2", "agent:ruk"), std::nullopt);
}

TEST_P(PreparePost, WhoMayPost) {
  add_conversation("private", "alice");
  EXPECT_EQ(post(bob_, "private", "hi").error().code, "not_found");  // not even visible to bob
  open_conversation("open");
  auto joined = post(bob_, "open", "hi");
  ASSERT_TRUE(joined.has_value()) << joined.error().code;
  EXPECT_EQ(state_of("open", "user:bob"), store::ParticipantState::kActive);
}

TEST_P(PreparePost, MentionsNotifyInviteOrAreDisabled) {
  add_conversation("private", "alice");
  auto invite = post(alice_, "private", "see [Bob](ruk-user:bob)");
  ASSERT_FALSE(invite.has_value());
  EXPECT_EQ(invite.error().code, "invite_required");
  EXPECT_EQ(state_of("private", "user:alice"), std::nullopt);  // nothing written

  open_conversation("open");
  auto notify = post(alice_, "open", "see [Bob](ruk-user:bob) and [A](ruk-agent:a)");
  ASSERT_TRUE(notify.has_value()) << notify.error().code;
  EXPECT_EQ(notify->notify, std::vector<std::string>{"bob"});
  EXPECT_EQ(notify->agents, std::vector<std::string>{"a"});
  EXPECT_EQ(state_of("open", "agent:a"), store::ParticipantState::kActive);

  // An agent that takes part but is not enabled any more is listed, never checked or answering.
  auto c = open_conversation("stale");
  ParticipantRecord x;
  x.organisation_id = "org";
  x.conversation_id = "stale";
  x.workspace_id = "ws";
  x.participant_type = ParticipantType::kAgent;
  x.id = "x";
  x.joined_at = clock_->now();
  x.updated_at = clock_->now();
  ASSERT_TRUE(stores_.people_store->put_participants(std::span(&x, 1), {}).has_value());
  ParticipantRecord a = x;
  a.participant_type = ParticipantType::kUser;
  a.id = "alice";
  ASSERT_TRUE(stores_.people_store->put_participants(std::span(&a, 1), {}).has_value());
  auto disabled = post(alice_, "stale", "[X](ruk-agent:x) please");
  ASSERT_TRUE(disabled.has_value()) << disabled.error().code;
  EXPECT_EQ(disabled->disabled_agents, std::vector<std::string>{"agent:x"});
  EXPECT_TRUE(disabled->agents.empty());
  EXPECT_EQ(disabled->mentions, std::vector<std::string>{"agent:x"});
}

INSTANTIATE_TEST_SUITE_P(Stores, PreparePost, ::testing::Values(StoreKind::kMemory, StoreKind::kSqlite), store_name);

}  // namespace
}  // namespace ruk::conversations::testing
