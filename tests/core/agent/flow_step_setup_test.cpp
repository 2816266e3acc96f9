#include "ruk/core/agent/flow_step_setup.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "fake_flow_engine.hpp"

namespace ruk::agent {
namespace {

namespace bj = boost::json;
using testing::FakeFlowEngine;
using testing::agent_step;

jobs::TriggerRef trigger(std::string step_key) {
  jobs::TriggerRef t;
  t.trigger_id = "t1";
  t.run_id = "run1";
  t.step_id = std::move(step_key);
  return t;
}

// A counted step key finds its step by the bare id but its attempt records, path and text by the
// whole key, and the latest attempt wins.
TEST(FlowStepSetup, ACountedStepKeyKeepsItsCounter) {
  FakeFlowEngine engine;
  FlowStepView review = agent_step("review");
  review.retry_attempts = 3;
  engine.steps = std::vector<FlowStepView>{agent_step("draft"), review};
  engine.records = {{{"review~3", 1}, {}}, {{"review~3", 2}, {}}, {{"review", 7}, {}}};

  auto setup = build_flow_step_context(engine, "o1", trigger("review~3"));
  ASSERT_TRUE(setup && *setup) << (setup ? "none" : setup.error().message);
  const FlowStepContext& step = **setup;
  EXPECT_EQ(step.output_path, "runs/orgs/o1/w1/workflow-run1/steps/review~3/2/output.json");
  EXPECT_EQ(step.instructions,
            "You are running step `review~3` of a flow, with no person present. Use only the tools offered; files "
            "outside the step's declared scope don't exist for you. Your final message is the step's result.");
  EXPECT_FALSE(step.scope) << "a \"**\" entry with spaces around it is the whole space";
  EXPECT_EQ(step.tools, (std::vector<std::string>{"list_files", "get_file_info", "read_file", "search_files"}));
  EXPECT_FALSE(step.output_schema);
  EXPECT_EQ(step.attempts, 3u);
  EXPECT_TRUE(engine.rendered_entries.empty()) << "the whole space resolves no files";
}

// Whatever the trigger points at that isn't a usable agent step leaves the turn a chat turn.
TEST(FlowStepSetup, NothingUsableGivesNoSetup) {
  FlowStepView code = agent_step("build");
  code.kind = FlowStepKind::kCode;
  struct Case {
    const char* what;
    std::vector<FlowStepView> steps;
    std::vector<FlowStepAttemptView> records;
    const char* run_id;
    const char* step_key;
  } cases[] = {
      {"no run", {agent_step("a")}, {{{"a", 1}, {}}}, "gone", "a"},
      {"no step", {agent_step("b")}, {{{"a", 1}, {}}}, "run1", "a"},
      {"a code step", {code}, {{{"build", 1}, {}}}, "run1", "build"},
      {"no attempt record", {agent_step("a")}, {{{"a~1", 1}, {}}}, "run1", "a"},
  };
  for (const auto& c : cases) {
    FakeFlowEngine engine;
    engine.steps = c.steps;
    engine.records = c.records;
    jobs::TriggerRef t = trigger(c.step_key);
    t.run_id = c.run_id;
    auto setup = build_flow_step_context(engine, "o1", t);
    ASSERT_TRUE(setup) << c.what;
    EXPECT_FALSE(*setup) << c.what;
  }
}

// Scope entries are rendered against the step's context, the attempt's item among it, and the
// files they select become a sorted set; grants pick the file tools.
TEST(FlowStepSetup, RendersTheScopeAndPicksTheGrantedTools) {
  FakeFlowEngine engine;
  FlowStepView step = agent_step("s");
  step.files = {"in/{{item}}.md", "shared/"};
  step.tools = std::vector<std::string>{"files.write", "files.search", "files.search"};
  step.output = bj::object{{"type", "object"}};
  engine.steps = std::vector<FlowStepView>{step};
  engine.records = {{{"s", 1}, bj::value("june")}};
  engine.step_files = {"f3", "f1", "f3"};

  auto setup = build_flow_step_context(engine, "o1", trigger("s"));
  ASSERT_TRUE(setup && *setup);
  EXPECT_EQ(engine.rendered_entries, (std::vector<std::string>{"in/june.md", "shared/"}));
  EXPECT_EQ(engine.files_limit, kStepFileLimit);
  EXPECT_EQ((*setup)->scope, (std::vector<std::string>{"f1", "f3"}));
  EXPECT_EQ((*setup)->tools, (std::vector<std::string>{"search_files", "submit_result"}));
  EXPECT_EQ((*setup)->output_schema, bj::value(bj::object{{"type", "object"}}));
  EXPECT_TRUE((*setup)->instructions.ends_with(
      "Give your result by calling the submit_result tool with a value that fits its schema; if it reports an error, "
      "correct the value and call it again."));

  step.tools = std::vector<std::string>{"files.write"};
  step.output = std::monostate{};
  engine.steps = std::vector<FlowStepView>{step};
  setup = build_flow_step_context(engine, "o1", trigger("s"));
  ASSERT_TRUE(setup && *setup);
  EXPECT_TRUE((*setup)->tools.empty()) << "writing alone opens no file tool";
}

// A schema file is read within its limit and parsed; the step sees it as its result schema.
TEST(FlowStepSetup, ReadsASchemaFile) {
  FakeFlowEngine engine;
  FlowStepView step = agent_step("s");
  step.output = SchemaFileReference{"schemas/out.json"};
  engine.steps = std::vector<FlowStepView>{step};
  engine.records = {{{"s", 1}, {}}};
  engine.schema_files["schemas/out.json"] = SchemaFile{"f9", "v2"};
  engine.versions.emplace("v2", std::string(R"({"type":"array"})"));

  auto setup = build_flow_step_context(engine, "o1", trigger("s"));
  ASSERT_TRUE(setup && *setup);
  EXPECT_EQ(engine.text_limit, 262144u);
  EXPECT_EQ((*setup)->output_schema, bj::value(bj::object{{"type", "array"}}));
  EXPECT_EQ((*setup)->tools.back(), "submit_result");
}

// Each refusal on the way ends the turn with its own code and text.
TEST(FlowStepSetup, Refusals) {
  struct Case {
    const char* what;
    void (*arrange)(FakeFlowEngine&, FlowStepView&);
    AreaError expected;
  } cases[] = {
      {"store error", [](FakeFlowEngine& e, FlowStepView&) { e.run_error = AreaError{"unavailable", "busy", 503}; },
       {"unavailable", "busy", 503}},
      {"unreadable definition", [](FakeFlowEngine& e, FlowStepView&) { e.steps = fail(std::string("bad yaml")); },
       {"internal", "a run's pinned definition is unreadable: bad yaml", 500}},
      {"template", [](FakeFlowEngine&, FlowStepView& s) { s.files = {"ok", "abc{{x"}; },
       {"validation_failed", "unclosed expression (at character 4)", 422}},
      {"unreadable files",
       [](FakeFlowEngine& e, FlowStepView& s) {
         s.files = {"missing.md"};
         e.files_error = AreaError{"input_missing", "no file or folder missing.md you can read in this space", 422};
       },
       {"input_missing", "no file or folder missing.md you can read in this space", 422}},
      {"no schema file", [](FakeFlowEngine&, FlowStepView& s) { s.output = SchemaFileReference{"x.json"}; },
       {"not_found", "schema file not found", 404}},
      {"schema file without a version",
       [](FakeFlowEngine& e, FlowStepView& s) {
         s.output = SchemaFileReference{"x.json"};
         e.schema_files["x.json"] = SchemaFile{"f1", std::nullopt};
       },
       {"not_found", "schema file not found", 404}},
      {"schema file too large",
       [](FakeFlowEngine& e, FlowStepView& s) {
         s.output = SchemaFileReference{"x.json"};
         e.schema_files["x.json"] = SchemaFile{"f1", "v1"};
         e.versions.emplace("v1", fail(AreaError{"file_too_large", "the file is larger than 262144 bytes", 422}));
       },
       {"file_too_large", "the file is larger than 262144 bytes", 422}},
  };
  for (const auto& c : cases) {
    FakeFlowEngine engine;
    FlowStepView step = agent_step("s");
    c.arrange(engine, step);
    if (engine.steps) engine.steps = std::vector<FlowStepView>{step};
    engine.records = {{{"s", 1}, {}}};
    auto setup = build_flow_step_context(engine, "o1", trigger("s"));
    ASSERT_FALSE(setup) << c.what;
    EXPECT_EQ(setup.error().code, c.expected.code) << c.what;
    EXPECT_EQ(setup.error().message, c.expected.message) << c.what;
    EXPECT_EQ(setup.error().status, c.expected.status) << c.what;
  }

  FakeFlowEngine engine;
  FlowStepView step = agent_step("s");
  step.output = SchemaFileReference{"x.json"};
  engine.steps = std::vector<FlowStepView>{step};
  engine.records = {{{"s", 1}, {}}};
  engine.schema_files["x.json"] = SchemaFile{"f1", "v1"};
  engine.versions.emplace("v1", std::string("{not json"));
  auto setup = build_flow_step_context(engine, "o1", trigger("s"));
  ASSERT_FALSE(setup);
  EXPECT_EQ(setup.error().code, "validation_failed");
  EXPECT_TRUE(setup.error().message.starts_with("schema: ")) << setup.error().message;
}

TEST(FlowStepKeys, SplitsTheCounterAndPicksTheLatestAttempt) {
  struct Case {
    std::string_view key;
    std::string_view id;
    std::optional<std::uint32_t> counter;
  } cases[] = {
      {"review~3", "review", 3u}, {"review~+12", "review", 12u}, {"review", "review", std::nullopt},
      {"review~", "review~", std::nullopt}, {"review~x1", "review~x1", std::nullopt},
      {"review~99999999999", "review~99999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    const StepKey key = split_counter_suffix(c.key);
    EXPECT_EQ(key.step_id, c.id) << c.key;
    EXPECT_EQ(key.counter, c.counter) << c.key;
  }
  // On a tie the later record wins.
  EXPECT_EQ(latest_step_record({{"a", 2}, {"b", 9}, {"a", 2}, {"a", 1}}, "a"), 2u);
  EXPECT_EQ(latest_step_record({{"b", 1}}, "a"), std::nullopt);
}

}  // namespace
}  // namespace ruk::agent
