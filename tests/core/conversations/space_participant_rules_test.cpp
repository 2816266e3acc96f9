// The space rules for conversation people over both stores: which keys pass, the first failing key
// decides, the agent setup is read at most once, and a space's settings default when never stored.
#include "conversation_fixture.hpp"
#include "ruk/core/conversations/space_participant_rules.hpp"

namespace ruk::conversations::testing {
namespace {

// Enables agent "a" and counts how often the space's agent setup is read.
class CountingNeighbours : public ConversationNeighbours {
 public:
  ConversationResult<std::vector<std::string>> enabled_space_agent_ids(const ConversationServices&,
                                                                       const std::string&,
                                                                       const std::string&) override {
    ++reads;
    return std::vector<std::string>{"a"};
  }
  int reads = 0;
};

class SpaceParticipantRules : public ConversationFixture {
 protected:
  void SetUp() override {
    ConversationFixture::SetUp();
    neighbours_ = counting_;
    add_user("member");
    add_user("invited", store::UserStatus::kInvited);
    add_user("gone", store::UserStatus::kDeactivated);
    add_space("ws", {"member", "invited", "gone"});
    store::WorkspaceMemberRecord identity;
    identity.organisation_id = "org";
    identity.workspace_id = "ws";
    identity.user_id = "si";
    identity.member_type = store::MemberType::kServiceIdentity;
    identity.joined_at = clock_->now();
    identity.updated_at = clock_->now();
    ASSERT_TRUE(stores_.workspace_store->put_member(std::span(&identity, 1), {}, {}).has_value());
  }

  std::shared_ptr<CountingNeighbours> counting_ = std::make_shared<CountingNeighbours>();
};

TEST_P(SpaceParticipantRules, FirstFailingKeyDecides) {
  struct Case {
    std::vector<std::string> keys;
    const char* code;  // empty: passes
    const char* message;
    int setup_reads;
  };
  const Case cases[] = {
      {{}, "", "", 0},
      {{"agent:ruk"}, "", "", 0},
      {{"user:member", "user:invited", "agent:a", "agent:a"}, "", "", 1},
      {{"user:member", "nobody", "agent:x"}, "validation_failed", "", 0},
      {{"agent:a", "agent:b", "agent:c"}, "agent_not_enabled", "agent:b is not active in this space", 1},
      {{"user:gone"}, "not_a_workspace_member", "user:gone is not a member of this space", 0},
      {{"user:si"}, "not_a_workspace_member", "user:si is not a member of this space", 0},
      {{"user:stranger", "agent:x"}, "not_a_workspace_member", "user:stranger is not a member of this space", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys.empty() ? "no keys" : c.keys.front() + "...");
    counting_->reads = 0;
    auto checked = check_participants_in_space(services(), "org", "ws", c.keys);
    EXPECT_EQ(counting_->reads, c.setup_reads);
    if (*c.code == '\0') {
      EXPECT_TRUE(checked.has_value()) << checked.error().code;
      continue;
    }
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().code, c.code);
    EXPECT_EQ(checked.error().status, 422);
    if (*c.message != '\0') {
      EXPECT_EQ(checked.error().message, c.message);
    }
  }
}

TEST_P(SpaceParticipantRules, SettingsDefaultWhenNeverStored) {
  const auto settings = load_space_conversation_settings(services(), "org", "ws").value();
  EXPECT_EQ(settings.workspace_id, "ws");
  EXPECT_EQ(settings.agent_conversations, store::AgentConversations::kPrivateAllowed);
  EXPECT_EQ(settings.invites, store::InvitePolicy::kParticipants);
  EXPECT_EQ(settings.agent_conversations_channel_id, std::nullopt);
  EXPECT_EQ(settings.retention_days, std::nullopt);
  EXPECT_FALSE(settings.email_previews);
  EXPECT_EQ(settings.updated_at, clock_->now());
}

INSTANTIATE_TEST_SUITE_P(Stores, SpaceParticipantRules, ::testing::Values(StoreKind::kMemory, StoreKind::kSqlite),
                         store_name);

}  // namespace
}  // namespace ruk::conversations::testing
