// The chat message model's two JSON forms and its strict reader: golden texts both ways, the
// omission rules, and the bodies that must stay unreadable.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "ruk/base/json.hpp"
#include "ruk/core/conversations/chat_codec.hpp"

namespace ruk::conversations {
namespace {

namespace bj = boost::json;

Instant at(std::int64_t seconds, std::int64_t nanos = 0) {
  return Instant::from_unix_nanos(seconds * 1'000'000'000 + nanos);
}

// Every field of the model set, so the goldens cover each writer.
ChatMessage full_message() {
  ChatMessage m;
  m.id = "m1";
  m.role = ChatRole::kAssistant;
  ToolCallPart call;
  call.id = "call1";
  call.name = "read_file";
  call.input = bj::parse(R"({"z":1,"a":[true,null,1.5]})");
  call.status = ToolCallStatus::kOk;
  call.summary = "Read a file";
  call.files = {FileRef{"f1", 3, "Q3.csv", "/Reports/Q3.csv", "ws2"}};
  call.view = PageView{"app1", "board", "ws3", "v1", "i1", bj::parse(R"({"b":2,"a":1})")};
  call.sources = {WebSource{"https://example.com/", ""}};
  call.duration_ms = 12;
  m.parts = {TextPart{"Line\n\t\x07 café/é"}, call};
  m.created_at = at(1'700'000'000, 250'000'000);
  m.model = "claude";
  m.attachments = {ChatAttachment{"f2", "notes.txt"}};
  m.branch = MessageBranch{1, 2};
  m.feedback = Feedback::kUp;
  m.file_links = {FileRef{"f3", std::nullopt, "a.md", std::nullopt, std::nullopt}};
  m.author = ActorRef{ActorKind::kAgent, "ruk"};
  m.acting_for = ActorRef{ActorKind::kUser, "u1"};
  m.in_reply_to = "m0";
  m.quote = MessageQuote{"m0", ActorRef{ActorKind::kUser, "u1"}, std::nullopt, at(1'700'000'000), "hello", false};
  m.mentions = {"user:u2"};
  m.edited_at = at(1'700'000'001, 1'500'000);
  m.deleted_at = at(1'700'000'002, 1);
  m.origin = MessageOrigin{MessageSource::kSlack, "p1"};
  m.notice = SystemNotice{SystemNoticeKind::kRenamed, ActorRef{ActorKind::kUser, "u1"}, {"user:u2"}, "New", "c0", "ch1"};
  m.reactions = {ReactionSummary{"👍", {}}};
  m.stopped_by = ActorRef{ActorKind::kUser, "u1"};
  m.ask_id = "ask1";
  m.thinking = {ChatThinking{"hmm", 2, 40}};
  m.read_through = "m0";
  m.author_name = "Ann";
  return m;
}

constexpr std::string_view kFullStorage =
    R"({"id":"m1","role":"assistant","parts":[{"type":"text","text":"Line\n\t\u0007 café/é"},)"
    R"({"type":"tool_call","id":"call1","name":"read_file","input":{"a":[true,null,1.5],"z":1},"status":"ok",)"
    R"("summary":"Read a file","files":[{"file_id":"f1","version":3,"name":"Q3.csv","path":"/Reports/Q3.csv",)"
    R"("workspace_id":"ws2"}],"view":{"kind":"page","app_id":"app1","ui":"board","source_workspace_id":"ws3",)"
    R"("version_id":"v1","instance_id":"i1","result":{"a":1,"b":2}},"sources":[{"url":"https://example.com/",)"
    R"("title":""}],"duration_ms":12}],"created_at":"2023-11-14T22:13:20.250Z","model":"claude",)"
    R"("attachments":[{"file_id":"f2","name":"notes.txt"}],"branch":{"index":1,"count":2},"feedback":"up",)"
    R"("file_links":[{"file_id":"f3","name":"a.md"}],"author":{"type":"agent","id":"ruk"},)"
    R"("acting_for":{"type":"user","id":"u1"},"in_reply_to":"m0","quote":{"message_id":"m0",)"
    R"("author":{"type":"user","id":"u1"},"created_at":"2023-11-14T22:13:20Z","excerpt":"hello"},)"
    R"("mentions":["user:u2"],"edited_at":"2023-11-14T22:13:21.001500Z",)"
    R"("deleted_at":"2023-11-14T22:13:22.000000001Z","origin":{"source":"slack","platform_message_id":"p1"},)"
    R"("notice":{"kind":"renamed","actor":{"type":"user","id":"u1"},"participants":["user:u2"],"title":"New",)"
    R"("conversation_id":"c0","channel_id":"ch1"},"reactions":[{"emoji":"👍","participants":[]}],)"
    R"("stopped_by":{"type":"user","id":"u1"},"ask_id":"ask1","thinking":[{"text":"hmm","before_part":2,)"
    R"("duration_ms":40}],"read_through":"m0","author_name":"Ann"})";

TEST(ChatCodec, StorageFormIsGoldenAndReadsBack) {
  const ChatMessage m = full_message();
  const std::string text = serialize_chat_message(m);
  EXPECT_EQ(text, kFullStorage);
  EXPECT_EQ(serialize_chat_message(m), text);  // byte-identical every time
  auto back = parse_chat_message(text);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(*back, m);
}

TEST(ChatCodec, ApiFormSortsKeysAddsSpaceAliasesAndReadsBack) {
  const bj::value value = chat_message_to_value(full_message());
  const std::string text = json::write(value);
  // Keys in byte order at every depth; the two internal words written twice.
  EXPECT_TRUE(text.starts_with(R"({"acting_for":{"id":"u1","type":"user"},"ask_id":"ask1",)")) << text;
  const auto& part = value.at("parts").at(1);
  EXPECT_EQ(json::write(part.at("files").at(0)),
            R"({"file_id":"f1","name":"Q3.csv","path":"/Reports/Q3.csv","space_id":"ws2","version":3,"workspace_id":"ws2"})");
  EXPECT_EQ(json::write(part.at("view")),
            R"({"app_id":"app1","instance_id":"i1","kind":"page","result":{"a":1,"b":2},"source_space_id":"ws3",)"
            R"("source_workspace_id":"ws3","ui":"board","version_id":"v1"})");
  auto back = parse_chat_message(text);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(*back, full_message());
}

TEST(ChatCodec, MinimalMessagesLeaveEverythingOut) {
  ChatMessage notice;
  notice.id = "n1";
  notice.role = ChatRole::kSystem;
  notice.created_at = at(1'700'000'000);
  notice.author = ActorRef{ActorKind::kSystem, "ruk"};
  notice.notice = SystemNotice{SystemNoticeKind::kJoined, std::nullopt, {}, {}, {}, {}};
  EXPECT_EQ(serialize_chat_message(notice),
            R"({"id":"n1","role":"system","parts":[],"created_at":"2023-11-14T22:13:20Z",)"
            R"("author":{"type":"system","id":"ruk"},"notice":{"kind":"joined"}})");

  auto bare = parse_chat_message(R"({"id":"x","role":"user","parts":[],"created_at":"2023-11-14T22:13:20+01:00"})");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->created_at, at(1'700'000'000 - 3600));  // offsets are converted to UTC
  EXPECT_TRUE(bare->parts.empty());
  EXPECT_FALSE(bare->author || bare->quote || bare->origin || bare->model);
  EXPECT_TRUE(bare->mentions.empty() && bare->attachments.empty());
}

TEST(ChatCodec, ToleratedBodies) {
  struct Case {
    const char* name;
    const char* body;
  };
  const Case cases[] = {
      {"unknown keys anywhere, repeated too",
       R"({"extra":{"deep":[1]},"extra":2,"id":"x","role":"user","created_at":"2023-11-14T22:13:20Z",)"
       R"("parts":[{"text":"a","type":"text","name":"n","name":"n2"}]})"},
      {"null optional fields", R"({"id":"x","role":"user","parts":[],"created_at":"2023-11-14T22:13:20Z","model":null,"quote":null,"feedback":null})"},
      {"tag last", R"({"id":"x","role":"user","parts":[{"text":"a","type":"text"}],"created_at":"2023-11-14T22:13:20Z"})"},
      {"leading whitespace", " \n{\"id\":\"x\",\"role\":\"user\",\"parts\":[],\"created_at\":\"2023-11-14T22:13:20Z\"} "},
  };
  for (const auto& c : cases) {
    auto m = parse_chat_message(c.body);
    EXPECT_TRUE(m.has_value()) << c.name << ": " << m.error().message;
  }
}

TEST(ChatCodec, RefusedBodies) {
  struct Case {
    const char* name;
    std::string body;
  };
  const std::string head = R"("id":"x","role":"user","created_at":"2023-11-14T22:13:20Z")";
  auto with = [&](const std::string& rest) { return "{" + head + "," + rest + "}"; };
  const Case cases[] = {
      {"empty", ""},
      {"only whitespace", "  "},
      {"a string", R"("x")"},
      {"null", "null"},
      {"trailing text", with(R"("parts":[])") + " x"},
      {"missing created_at", R"({"id":"x","role":"user","parts":[]})"},
      {"missing parts", "{" + head + "}"},
      {"unknown role", R"({"id":"x","role":"owner","parts":[],"created_at":"2023-11-14T22:13:20Z"})"},
      {"role in capitals", R"({"id":"x","role":"User","parts":[],"created_at":"2023-11-14T22:13:20Z"})"},
      {"duplicate known key", R"({"id":"x","id":"x","role":"user","parts":[],"created_at":"2023-11-14T22:13:20Z"})"},
      {"notice kind of another enum", with(R"("parts":[],"notice":{"kind":"deactivated"})")},
      {"null list", with(R"("parts":[],"attachments":null)")},
      {"null flag", with(R"("parts":[],"quote":{"message_id":"m","deleted":null})")},
      {"unknown part type", with(R"("parts":[{"type":"image"}])")},
      {"part tag twice", with(R"("parts":[{"type":"text","type":"text","text":"a"}])")},
      {"tool call without status", with(R"("parts":[{"type":"tool_call","id":"c","name":"n","input":{}}])")},
      {"unknown view kind", with(R"("parts":[{"type":"tool_call","id":"c","name":"n","input":1,"status":"ok","view":{"kind":"card"}}])")},
      {"view as a string", with(R"("parts":[{"type":"tool_call","id":"c","name":"n","input":1,"status":"ok","view":"page"}])")},
      {"negative duration", with(R"("parts":[{"type":"tool_call","id":"c","name":"n","input":1,"status":"ok","duration_ms":-1}])")},
      {"before_part past 32 bits", with(R"("parts":[],"thinking":[{"text":"t","before_part":4294967296}])")},
      {"fractional version", with(R"("parts":[],"file_links":[{"file_id":"f","name":"n","version":1.5}])")},
      {"feedback in capitals", with(R"("parts":[],"feedback":"Up")")},
      {"source in capitals", with(R"("parts":[],"origin":{"source":"Slack"})")},
      {"not a time", with(R"("parts":[],"edited_at":"yesterday")")},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(parse_chat_message(c.body).has_value()) << c.name;
  }
}

TEST(ChatCodec, JsonValuesAreSortedAndKeepTheirLastRepeatedKey) {
  auto m = parse_chat_message(
      R"({"id":"x","role":"assistant","created_at":"2023-11-14T22:13:20Z","parts":[)"
      R"({"type":"tool_call","id":"c","name":"n","status":"error","input":{"z":1,"a":{"k":1,"k":2}},"files":[]}]})");
  ASSERT_TRUE(m.has_value()) << m.error().message;
  EXPECT_EQ(serialize_chat_message(*m),
            R"({"id":"x","role":"assistant","parts":[{"type":"tool_call","id":"c","name":"n","input":{"a":{"k":2},"z":1},)"
            R"("status":"error"}],"created_at":"2023-11-14T22:13:20Z"})");
  // null is a value of its own in a JSON value field
  auto null_input = parse_chat_message(
      R"({"id":"x","role":"assistant","created_at":"2023-11-14T22:13:20Z","parts":[{"type":"tool_call","id":"c","name":"n","status":"ok","input":null}]})");
  ASSERT_TRUE(null_input.has_value());
  EXPECT_TRUE(std::get<ToolCallPart>(null_input->parts[0]).input.is_null());
}

TEST(ChatCodec, DiffViewsWriteTheirEmptyHunks) {
  EXPECT_EQ(serialize_tool_view(DiffView{"a.txt", true, {}, 0}),
            R"({"kind":"diff","path":"a.txt","created":true,"hunks":[],"omitted_lines":0})");
  EXPECT_EQ(serialize_tool_view(IgnoredView{"ui://x/y"}), R"({"kind":"ignored","uri":"ui://x/y"})");
}

TEST(ChatCodec, JoinTextBlocksSkipsToolCalls) {
  const std::vector<ChatPart> parts = {TextPart{"a"}, ToolCallPart{}, TextPart{"b"}};
  EXPECT_EQ(join_text_blocks(parts), "a\nb");
  const std::vector<ChatPart> calls = {ToolCallPart{}};
  EXPECT_EQ(join_text_blocks(calls), "");
}

}  // namespace
}  // namespace ruk::conversations
