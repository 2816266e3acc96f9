// Posting steps shared with the queue: the notice naming agents that are not enabled, and which
// lines count as Markdown rules.
#include "conversation_fixture.hpp"
#include "ruk/core/conversations/chat_codec.hpp"
#include "ruk/core/conversations/message_post.hpp"
#include "ruk/core/conversations/reply_stats.hpp"

namespace ruk::conversations::testing {
namespace {

TEST(RuleLine, ThreeOfOneMarkWithOnlyWhiteSpaceBetween) {
  struct Case {
    const char* line;
    bool rule;
  };
  const Case cases[] = {
      {"---", true},           {"* * *", true},         {"  ___  ", true},     {"=====", true},
      {"\u00a0-\u2003-\u3000-", true},                    {"--", false},         {"-a-", false},
      {"- - x", false},        {"*-*", false},          {"", false},           {"   ", false},
      {"+++", false},          {"--- text", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_rule_line(c.line), c.rule) << '"' << c.line << '"';
}

class MessagePost : public ConversationFixture {};

// Bare ids become agent keys, keys stay as given, and the notice is authored by the system.
TEST_P(MessagePost, DisabledAgentNoticeNamesTheAgents) {
  add_user("u1");
  add_space("ws", {"u1"});
  auto conversation = add_conversation("c1", "u1");
  ASSERT_TRUE(post_agent_disabled_notice(services(), conversation, {}).has_value());
  EXPECT_TRUE(stores_.conversation_store->list_messages("org", "c1").value().empty());

  const std::vector<std::string> keys{"agent:a", "b", "user:u1"};
  ASSERT_TRUE(post_agent_disabled_notice(services(), conversation, keys).has_value());
  const auto rows = stores_.conversation_store->list_messages("org", "c1").value();
  ASSERT_EQ(rows.size(), 1u);
  const auto message = parse_stored_chat_message(rows[0].chat_json, conversation);
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->role, ChatRole::kSystem);
  EXPECT_EQ(message->author, (store::ActorRef{store::ActorType::kSystem, "ruk"}));
  ASSERT_TRUE(message->notice.has_value());
  EXPECT_EQ(message->notice->kind, SystemNoticeKind::kAgentDisabled);
  EXPECT_EQ(message->notice->participants, (std::vector<std::string>{"agent:a", "agent:b", "user:u1"}));
  EXPECT_EQ(stored_conversation("c1").message_count, 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, MessagePost, ::testing::Values(StoreKind::kMemory, StoreKind::kSqlite), store_name);

}  // namespace
}  // namespace ruk::conversations::testing
