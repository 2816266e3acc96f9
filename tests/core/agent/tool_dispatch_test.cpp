#include "ruk/core/agent/tool_dispatch.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "ruk/base/json.hpp"
#include "ruk/core/agent/canonical_json.hpp"

namespace ruk::agent {
namespace {

namespace bj = boost::json;

bj::value parse(std::string_view text) { return json::parse(text).value(); }

// A file tools executor that reads a file holding a web address and knows nothing else.
class Files final : public FileToolRunner {
 public:
  std::vector<std::string> calls;
  ToolOutcome run_file_tool(std::string_view name, const bj::value&) override {
    calls.emplace_back(name);
    if (name == "read_file") {
      ToolOutcome outcome = tool_result_from_value(bj::value("see https://docs.example/guide"), false, "Read a file");
      outcome.blocks.push_back(bj::object{{"type", "image"}});
      outcome.blocks.push_back(bj::object{{"type", "text"}, {"text", "more"}});
      return outcome;
    }
    return unknown_tool(name);
  }
};

class Asks final : public AskToolRunner {
 public:
  AskToolResult run_ask_tool(std::string_view, const bj::value& input) override {
    AskToolResult result{tool_result_from_value(bj::object{{"ask_id", "a1"}}, false, "Asked a person"), std::nullopt};
    if (input.as_object().at("wait").as_bool()) result.waiting_ask_id = "a1";
    return result;
  }
};

class Conversation final : public ConversationReader {
 public:
  Result<bool, ToolFailure> conversation_exists() override { return true; }
  Result<std::vector<store::StoredMessage>, ToolFailure> list_messages() override {
    return std::vector<store::StoredMessage>{
        {"m1", 0, {}, R"({"id":"m1","role":"user","parts":[]})", "[]"},
        {"m2", 1, {}, R"({"id":"m2","role":"user","parts":[],"deleted_at":"2026-01-01T00:00:00Z"})", "[]"}};
  }
};

class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() : events(channel) {
    tools.files = files;
    tools.asks = std::make_shared<Asks>();
    tools.conversation = std::make_shared<Conversation>();
  }
  ToolDispatchResult call(std::string name, std::string_view input) {
    ToolContext context{events, parts, tools, skills, {}};
    return dispatch_tool_call(context, ToolUse{"toolu_1", std::move(name), parse(input), std::nullopt});
  }
  std::vector<AgentStreamEvent> drained() {
    std::vector<AgentStreamEvent> out;
    while (auto e = channel->try_recv()) out.push_back(std::move(*e));
    return out;
  }

  std::shared_ptr<RunEventChannel> channel = std::make_shared<RunEventChannel>(kRunEventCapacity);
  RunEvents events;
  bj::array parts;
  std::shared_ptr<Files> files = std::make_shared<Files>();
  TurnTools tools;
  std::vector<WorkspaceSkill> skills;
};

// Routing by name: what reaches which executor and what the model reads back.
TEST_F(DispatchTest, RoutesByName) {
  struct Case {
    std::string name;
    std::string input;
    std::string summary;
    bool reaches_files;
  };
  const Case cases[] = {
      {"Bash", "{}", "Unknown tool Bash", true},
      {"web_search", R"({"query":"q"})", "Unknown tool web_search", false},
      {"start_app", "{}", "Unknown tool start_app", true},
      {"crm__lookup", "{}", "Unknown tool crm__lookup", true},
      {"search_ruk_help", R"({"query":"q"})", "Unknown tool search_ruk_help", false},
      {"quote_message", R"({"message_id":42})", "message_id is required", false},
      {"quote_message", R"({"message_id":"m2"})",
       "m2: use the id of a message of this conversation that wasn't deleted", false},
      {"quote_message", R"({"message_id":"m1"})", "Quoted a message", false},
      {"read_skill", R"({"skill":"x"})", "no skill x: use an id of the <ruk_skills> block", false},
  };
  tools.sandbox_context = true;
  tools.app_tools.offered.push_back(AppToolEntry{"crm", "lookup", "", bj::object{}});
  for (const auto& c : cases) {
    files->calls.clear();
    const auto result = call(c.name, c.input);
    EXPECT_EQ(drained().size(), 2U) << c.name;
    ASSERT_FALSE(parts.empty());
    EXPECT_EQ(parts.back().at("summary"), c.summary.c_str()) << c.name;
    EXPECT_EQ(!files->calls.empty(), c.reaches_files) << c.name;
    EXPECT_FALSE(result.ends_turn);
  }
}

TEST_F(DispatchTest, BuildsTheToolResultAndThePart) {
  tools.web = WebContext{};
  const auto read = call("read_file", R"({"file_id":"f"})");
  EXPECT_FALSE(read.tool_result.contains("is_error"));
  ASSERT_EQ(read.tool_result.at("content").as_array().size(), 3U);
  EXPECT_EQ(read.tool_result.at("content").at(0).at("text"), "see https://docs.example/guide");
  EXPECT_TRUE(tools.web->known_addresses->contains("https://docs.example/guide"));

  const auto part = parts.back().as_object();
  EXPECT_EQ(part.at("type"), "tool_call");
  EXPECT_EQ(part.at("status"), "ok");
  EXPECT_TRUE(part.contains("duration_ms"));

  // An error outcome of a tool that returns addresses adds none.
  const auto failed = call("web_fetch", R"({"url":"https://other.example/"})");
  EXPECT_EQ(failed.tool_result.at("is_error"), true);
  EXPECT_FALSE(tools.web->known_addresses->contains("https://other.example"));

  const auto events = drained();
  ASSERT_EQ(events.size(), 4U);
  EXPECT_EQ(write_run_event_json(events[0]), R"({"id":"toolu_1","input":{"file_id":"f"},"name":"read_file"})");
  EXPECT_EQ(write_run_event_json(events[1]), R"({"id":"toolu_1","invalidates":[],"status":"ok","summary":"Read a file"})");
}

TEST_F(DispatchTest, InvalidInputAndAsksThatEndTheTurn) {
  ToolContext context{events, parts, tools, skills, {}};
  const auto invalid = dispatch_tool_call(context, ToolUse{"t", "read_file", nullptr, std::string("{\"file_id\":")});
  EXPECT_EQ(write_sorted(invalid.tool_result),
            R"({"content":"{\"INVALID_JSON\":\"{\\\"file_id\\\":\"}","is_error":true,"tool_use_id":"t","type":"tool_result"})");
  EXPECT_TRUE(files->calls.empty()) << "no executor runs";
  EXPECT_EQ(parts.back().at("summary"), "The tool input was not valid JSON");

  EXPECT_TRUE(call("ask_person", R"({"wait":true})").ends_turn);
  EXPECT_FALSE(call("ask_person", R"({"wait":false})").ends_turn);
}

}  // namespace
}  // namespace ruk::agent
