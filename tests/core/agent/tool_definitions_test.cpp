#include <gtest/gtest.h>

#include <thread>

#include <boost/json.hpp>

#include "ruk/base/json.hpp"
#include "ruk/core/agent/app_tools.hpp"
#include "ruk/core/agent/ask_tools.hpp"
#include "ruk/core/agent/canonical_json.hpp"
#include "ruk/core/agent/file_tools.hpp"
#include "ruk/core/agent/help_tools.hpp"
#include "ruk/core/agent/record_tools.hpp"
#include "ruk/core/agent/tool_outcome.hpp"
#include "ruk/core/agent/web_tools.hpp"

namespace ruk::agent {
namespace {

namespace bj = boost::json;

std::vector<std::string> names(const bj::array& tools) {
  std::vector<std::string> out;
  for (const auto& t : tools) out.emplace_back(tool_name_of(t));
  return out;
}

bj::value parse(std::string_view text) { return json::parse(text).value(); }

TEST(ToolOutcomes, FromValuesAndErrors) {
  EXPECT_EQ(tool_result_from_value(bj::value("done"), false, "s").content, "done");
  EXPECT_EQ(tool_result_from_value(bj::value(5), false, "s").content, "5");
  EXPECT_EQ(tool_result_from_value(parse(R"({"b":1,"a":2})"), false, "s").content, R"({"a":2,"b":1})");

  const ToolOutcome error = tool_error_result("invalid_input", "message_id is \"required\"");
  EXPECT_EQ(error.content, R"({"error":{"code":"invalid_input","message":"message_id is \"required\""}})");
  EXPECT_EQ(error.summary, "message_id is \"required\"");
  EXPECT_TRUE(error.is_error);

  struct Case {
    std::string code;
    std::string out_code;
    std::string out_message;
  };
  const Case cases[] = {{"forbidden", "not_found", "Not found in this space"},
                        {"workspace_content_restricted", "not_found", "Not found in this space"},
                        {"file_quarantined", "not_available", "The file has no version that passed the malware scan"},
                        {"conflict", "conflict", "own message"}};
  for (const auto& c : cases) {
    const ToolOutcome outcome = tool_error_from_api_error(c.code, "own message");
    EXPECT_EQ(outcome.content, write_sorted(bj::object{{"error", {{"code", c.out_code}, {"message", c.out_message}}}}));
  }
  EXPECT_EQ(ask_error_result("agent_muted", "m", 403).content, R"({"error":{"code":"agent_muted","message":"m","status":403}})");
}

// Definitions: every property required and sorted, optional ones nullable with the description
// beside anyOf, strict and eager streaming on.
TEST(ToolDefinitions, FollowTheSchemaRules) {
  EXPECT_EQ(names(record_tool_definitions()), (std::vector<std::string>{"list_collections", "query_records", "get_record",
                                                                        "create_record", "update_record", "move_record"}));
  EXPECT_EQ(write_sorted(record_tool_definitions()[0].at("input_schema")),
            R"({"additionalProperties":false,"properties":{},"required":[],"type":"object"})");
  EXPECT_EQ(write_sorted(record_tool_definitions()[1].at("input_schema").at("required")),
            R"(["collection","cursor","filter","limit","sort","title_starts_with"])");
  const auto& move = record_tool_definitions()[5].at("input_schema").at("properties");
  EXPECT_EQ(write_sorted(move.at("board")), R"({"description":"The board, by title or file id.","type":"string"})");
  EXPECT_EQ(write_sorted(move.at("after").at("anyOf")), R"([{"type":"string"},{"type":"null"}])");
  EXPECT_TRUE(move.at("after").as_object().contains("description"));

  const auto& first = record_tool_definitions()[0].as_object();
  EXPECT_EQ(first.at("strict"), true);
  EXPECT_EQ(first.at("eager_input_streaming"), true);
  EXPECT_TRUE(write_sorted(first).starts_with(R"({"description":)"));

  EXPECT_EQ(names(file_tool_definitions()), (std::vector<std::string>{"list_files", "search_files", "search_workspace",
                                                                      "get_file_info", "check_file", "read_file"}));
  EXPECT_EQ(write_sorted(file_tool_definitions()[2].at("input_schema").at("properties").at("kind").at("anyOf").at(0)),
            R"({"enum":["files","conversations"],"type":"string"})");
  EXPECT_EQ(file_tool_definitions()[4].at("input_schema").at("required").as_array().size(), 4U);
  EXPECT_EQ(names(ask_tool_definitions()), (std::vector<std::string>{"ask_person", "request_approval", "post_result"}));
  EXPECT_EQ(names(help_tool_definitions()), (std::vector<std::string>{"search_ruk_help", "read_ruk_help"}));
  EXPECT_EQ(names(web_tool_definitions()), (std::vector<std::string>{"web_search", "web_fetch"}));
  EXPECT_EQ(tool_name_of(read_skill_definition()), "read_skill");
}

TEST(ToolDefinitions, BuiltOncePerProcessEvenInParallel) {
  const bj::array* seen[2] = {nullptr, nullptr};
  std::jthread a([&] { seen[0] = &record_tool_definitions(); });
  std::jthread b([&] { seen[1] = &record_tool_definitions(); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
}

TEST(DisplayPath, JoinsTheFoldersBelowTheRoot) {
  EXPECT_EQ(display_path({{"root", "Root"}, {"f1", "Finance"}}, "intake.ruk-flow.yaml"), "/Finance/intake.ruk-flow.yaml");
  EXPECT_EQ(display_path({}, "a.txt"), "/a.txt");
  EXPECT_EQ(display_path({{"f1", ""}}, "a.txt"), "//a.txt");
}

TEST(AppTools, NamesAndStandIns) {
  AppToolsOfTurn turn;
  turn.offered.push_back(AppToolEntry{"crm", "lookup", "Look up", parse(R"({"type":"object"})")});
  turn.transcript_only.push_back("old__gone");
  bj::array tools;
  app_tool_definitions(tools, turn);
  EXPECT_EQ(write_sorted(tools),
            R"([{"description":"Look up","input_schema":{"type":"object"},"name":"crm__lookup","strict":true},)"
            R"({"description":"Not available in this turn.","input_schema":{"type":"object"},"name":"old__gone"}])");
  bj::array none;
  app_tool_definitions(none, AppToolsOfTurn{});
  EXPECT_TRUE(none.empty());
}

// The ask tools' readers take an object or an array in declaration order; failures are
// "invalid_input" with the reader's text.
TEST(AskInputs, ReadOrRefuse) {
  auto full = read_ask_person_input(parse(R"({"person":"user:u","question":"q?","wait":true,"extra":1})"));
  ASSERT_TRUE(full);
  EXPECT_FALSE(full->options);
  EXPECT_TRUE(full->wait);
  auto array = read_ask_person_input(parse(R"(["user:u","q?",["a","b"],false,24,null])"));
  ASSERT_TRUE(array);
  EXPECT_EQ(array->options->size(), 2U);
  EXPECT_EQ(array->expires_in_hours, 24U);

  struct Case {
    std::string input;
    std::string message_start;
  };
  const Case refusals[] = {
      {R"({"person":"user:u","question":"q"})", "Invalid tool input: missing field `wait`"},
      {R"({"person":"user:u","question":"q","wait":true,"options":"yes"})", "Invalid tool input: invalid type"},
      {R"(["user:u","q"])", "Invalid tool input: invalid length"},
      {R"("text")", "Invalid tool input: invalid type"},
  };
  for (const auto& r : refusals) {
    auto read = read_ask_person_input(parse(r.input));
    ASSERT_FALSE(read) << r.input;
    EXPECT_TRUE(read.error().summary.starts_with(r.message_start)) << read.error().summary;
    EXPECT_TRUE(read.error().content.find("\"invalid_input\"") != std::string::npos);
  }
  auto approval = read_request_approval_input(parse(R"({"change_set_id":null,"app_id":null,"flow":null,"summary":"s","wait":false})"));
  ASSERT_TRUE(approval);
  EXPECT_FALSE(approval->change_set_id || approval->app_id || approval->flow);
}

}  // namespace
}  // namespace ruk::agent
