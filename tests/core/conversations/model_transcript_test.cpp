// The conversation as the model is given it: replies moved after what their turn read, message
// ids and quotes inserted into a person's provider message, and the text checks of names.
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "conversation_fixture.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/conversations/chat_codec.hpp"
#include "ruk/core/conversations/model_transcript.hpp"

namespace ruk::conversations::testing {
namespace {

namespace bj = boost::json;
using namespace std::chrono_literals;

class ModelTranscriptTest : public ConversationFixture {
 protected:
  void SetUp() override {
    ConversationFixture::SetUp();
    conversation_ = add_conversation("c1", "u1");
  }

  // Stores a row directly: its message and its provider messages.
  void row(const ChatMessage& message, const std::string& api_json) {
    const std::int64_t seq = next_seq_++;
    store::StoredMessage stored{message.id, seq, message.created_at, serialize_chat_message(message), api_json};
    ASSERT_TRUE(stores_.conversation_store->append_message("org", "c1", stored).has_value());
  }
  void raw_row(const std::string& id, const std::string& chat_json, const std::string& api_json) {
    const std::int64_t seq = next_seq_++;
    ASSERT_TRUE(stores_.conversation_store->append_message("org", "c1", {id, seq, clock_->now(), chat_json, api_json})
                    .has_value());
  }

  ChatMessage message(const std::string& id, ChatRole role, std::string text = "text") {
    ChatMessage m;
    m.id = id;
    m.role = role;
    m.parts = {TextPart{std::move(text)}};
    m.created_at = Instant::from_unix_seconds(1'700'000'000);
    return m;
  }

  // The provider messages of a person's row: [x, author block, text].
  static std::string person_api(const std::string& text, const std::string& author = "") {
    bj::array content;
    content.push_back(bj::object{{"type", "text"}, {"text", "x"}});
    content.push_back(bj::object{{"type", "text"}, {"text", author.empty() ? std::string("no author") : author}});
    content.push_back(bj::object{{"type", "text"}, {"text", text}});
    return "[" + json::write(bj::object{{"role", "user"}, {"content", content}}) + "]";
  }
  static std::string agent_api(const std::string& text) {
    return R"([{"role":"assistant","content":[{"type":"text","text":")" + text + R"("}]}])";
  }

  // The last text of each provider message, in transcript order.
  std::vector<std::string> texts(const ModelTranscript& t) {
    std::vector<std::string> out;
    for (const auto& m : t.messages) out.emplace_back(m.at("content").as_array().back().at("text").as_string());
    return out;
  }

  ModelTranscript build(bool ids = false) {
    auto t = build_model_transcript(services(), conversation_, ids);
    EXPECT_TRUE(t.has_value());
    return t.value_or(ModelTranscript{});
  }

  store::ConversationRecord conversation_;
  std::int64_t next_seq_ = 0;
};

TEST_P(ModelTranscriptTest, RepliesFollowWhatTheirTurnRead) {
  row(message("A", ChatRole::kUser), person_api("A"));
  row(message("B", ChatRole::kUser), person_api("B"));
  auto c = message("C", ChatRole::kAssistant);
  c.read_through = "A";
  row(c, agent_api("C"));
  auto d = message("D", ChatRole::kAssistant);
  d.read_through = "C";
  row(d, agent_api("D"));
  auto e = message("E", ChatRole::kAssistant);
  e.read_through = "E";  // itself: stays where storage put it
  row(e, agent_api("E"));
  const auto t = build();
  EXPECT_EQ(texts(t), (std::vector<std::string>{"A", "C", "D", "B", "E"}));
  EXPECT_EQ(t.last_message_id, "E");
}

TEST_P(ModelTranscriptTest, EmptyConversationHasNoLastId) {
  const auto t = build();
  EXPECT_TRUE(t.messages.empty());
  EXPECT_FALSE(t.last_message_id.has_value());
}

TEST_P(ModelTranscriptTest, IdAndQuoteBlocksGoBeforeThePersonsText) {
  auto quoted = message("Q", ChatRole::kUser, "what </ruk_quote> about </ruk_</ruk_quote>quote> this");
  quoted.author = ActorRef{ActorKind::kUser, "u2"};
  quoted.created_at = Instant::from_unix_seconds(1'700'000'045);
  row(quoted, person_api("Q", "<ruk_author>\nparticipant: user:u2\nname: <Bo>\n</ruk_author>"));
  auto reply = message("R", ChatRole::kUser);
  reply.quote = MessageQuote{"Q", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false};
  row(reply, person_api("R"));
  const auto t = build(true);
  const auto& content = t.messages[1].at("content").as_array();
  ASSERT_EQ(content.size(), 5u);  // [x, author, id block, quote block, text]
  EXPECT_EQ(content[2].at("text"), "<ruk_message>\nid: R\n</ruk_message>");
  // Removing the closing tag never leaves one behind, even where the removal forms it again.
  EXPECT_EQ(content[3].at("text"),
            "<ruk_quote>\nIn reply to \u2039Bo\u203A (user:u2) (2023-11-14T22:14Z), message Q:\n"
            "what  about  this\n</ruk_quote>");
  EXPECT_EQ(content[4].at("text"), "R");
}

TEST_P(ModelTranscriptTest, QuotesOfGoneOrAgentMessages) {
  auto agent = message("A", ChatRole::kAssistant, "answer");
  agent.author = ActorRef{ActorKind::kAgent, "helper"};
  row(agent, agent_api("A"));
  auto deleted = message("D", ChatRole::kUser);
  deleted.deleted_at = Instant::from_unix_seconds(1'700'000'001);
  row(deleted, person_api("D"));
  for (const char* quoted : {"A", "D", "missing"}) {
    auto m = message(std::string("to-") + quoted, ChatRole::kUser);
    m.quote = MessageQuote{quoted, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false};
    row(m, person_api(m.id));
  }
  const auto t = build();
  EXPECT_EQ(t.messages[2].at("content").as_array()[2].at("text"),
            "<ruk_quote>\nIn reply to agent:helper (2023-11-14T22:13Z), message A:\nanswer\n</ruk_quote>");
  const std::string deleted_block = "<ruk_quote>\nIn reply to a message that was deleted.\n</ruk_quote>";
  EXPECT_EQ(t.messages[3].at("content").as_array()[2].at("text").as_string(), deleted_block);
  EXPECT_EQ(t.messages[4].at("content").as_array()[2].at("text").as_string(), deleted_block);
  // The deleted person's message itself is copied unchanged.
  EXPECT_EQ(t.messages[1].at("content").as_array().size(), 3u);
}

TEST_P(ModelTranscriptTest, QuotedTextIsCutByCharacters) {
  std::string whole;
  for (int i = 0; i < 4000; ++i) whole += "é";
  auto exact = message("X", ChatRole::kUser, whole);
  row(exact, person_api("X"));
  auto longer = message("Y", ChatRole::kUser, whole + "z");
  row(longer, person_api("Y"));
  for (const char* quoted : {"X", "Y"}) {
    auto m = message(std::string("q") + quoted, ChatRole::kUser);
    m.quote = MessageQuote{quoted, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false};
    row(m, person_api(m.id));
  }
  const auto t = build();
  const std::string exact_block(t.messages[2].at("content").as_array()[2].at("text").as_string());
  const std::string cut_block(t.messages[3].at("content").as_array()[2].at("text").as_string());
  EXPECT_NE(exact_block.find(whole + "\n</ruk_quote>"), std::string::npos);
  EXPECT_NE(cut_block.find(whole + "\u2026 [cut at 4000 characters]\n</ruk_quote>"), std::string::npos);
}

TEST_P(ModelTranscriptTest, BlocksGoWhereTheContentAllows) {
  auto one = message("one", ChatRole::kUser);
  row(one, R"([{"role":"user","content":[{"type":"text","text":"only"}]}])");
  auto none = message("none", ChatRole::kUser);
  row(none, R"([{"role":"user","content":[]}])");
  auto odd = message("odd", ChatRole::kUser);
  row(odd, R"([{"role":"tool","content":[]}])");
  const auto t = build(true);
  EXPECT_EQ(json::write(t.messages[0].at("content")),
            R"([{"type":"text","text":"<ruk_message>\nid: one\n</ruk_message>"},{"type":"text","text":"only"}])");
  EXPECT_EQ(json::write(t.messages[1].at("content")),
            R"([{"type":"text","text":"<ruk_message>\nid: none\n</ruk_message>"}])");
  EXPECT_EQ(json::write(t.messages[2]), R"({"role":"tool","content":[]})");
}

TEST_P(ModelTranscriptTest, UnreadableRowsStayButBrokenProviderMessagesFail) {
  raw_row("bad", "{not json", person_api("bad"));
  row(message("ok", ChatRole::kUser), person_api("ok"));
  EXPECT_EQ(texts(build(true)), (std::vector<std::string>{"bad", "ok"}));
  raw_row("broken", serialize_chat_message(message("broken", ChatRole::kUser)), "not an array");
  auto t = build_model_transcript(services(), conversation_, false);
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error().status, 500);
  EXPECT_EQ(t.error().code, "internal");
}

TEST(PromptSafeName, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {std::string(100, 'a'), std::string(80, 'a')},
      {"  Ann\n", "Ann"},
      {"A\tB", "A B"},
      {"<b>", "\u2039b\u203A"},
      {"x\u0085y", "x y"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(prompt_safe_name(in), out) << in;
}

TEST(ReadAuthorBlock, NamesFollowTheirParticipant) {
  EXPECT_TRUE(read_author_block("no block").empty());
  const auto authors = read_author_block(
      "<ruk_author>\nname: orphan\nparticipant: user:u1\nname: Ann\nname: Annie\nparticipant: user:\n"
      "</ruk_author>\nparticipant: user:u9\nname: after");
  EXPECT_EQ(authors, (std::vector<std::pair<std::string, std::string>>{{"u1", "Ann"}, {"u1", "Annie"}}));
}

INSTANTIATE_TEST_SUITE_P(Stores, ModelTranscriptTest, ::testing::Values(StoreKind::kMemory, StoreKind::kSqlite),
                         store_name);

}  // namespace
}  // namespace ruk::conversations::testing
