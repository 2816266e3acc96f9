#include "ruk/core/agent/model_loop.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <boost/json.hpp>

#include "every_provider.hpp"
#include "fake_provider.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/agent/canonical_json.hpp"
#include "ruk/core/agent/messages_client.hpp"

namespace ruk::agent {
namespace {

namespace bj = boost::json;
namespace fe = fake_provider::events;
using fake_provider::FakeProvider;
using namespace std::chrono_literals;

class LoopTest : public ::testing::Test {
 protected:
  Result<void, TurnError> run(std::optional<std::uint32_t> max_iterations = std::nullopt, std::string model = "claude-sonnet-5-5") {
    ModelLoopContext context{model, std::nullopt, max_iterations, client, transcript, parts, thinking, events, stop.get_token(),
                             std::nullopt, false, false, std::nullopt, false, false, false, space, tools,
                             [] { return Result<EffectiveAiSettings, std::string>(EffectiveAiSettings{}); }, {}};
    return run_model_loop(context);
  }
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    while (auto e = channel->try_recv()) names.emplace_back(run_event_name(*e));
    return names;
  }
  bj::value request_body(std::size_t i) { return json::parse(provider.requests().at(i).body).value(); }

  FakeProvider provider;
  std::shared_ptr<ModelClient> client = std::make_shared<MessagesClient>(
      "k", provider.base_url(), ProviderHttpSettings{}, [](std::chrono::nanoseconds, std::stop_token) { return true; });
  bj::array transcript{bj::object{{"role", "user"}, {"content", "hi"}}};
  bj::array parts;
  bj::array thinking;
  std::shared_ptr<RunEventChannel> channel = std::make_shared<RunEventChannel>(kRunEventCapacity);
  RunEvents events{channel};
  std::stop_source stop;
  SpaceContext space;
  TurnTools tools;
};

TEST_F(LoopTest, AToolCallRoundTripsThenTheModelAnswers) {
  provider.script(fake_provider::tool_use_reply("toolu_1", "list_files", R"({"folder_id":null})", "Looking."));
  provider.script(fake_provider::text_reply("Nothing there."));
  ASSERT_TRUE(run());
  ASSERT_EQ(transcript.size(), 4U);
  EXPECT_EQ(write_sorted(transcript[2]),
            R"({"content":[{"content":"{\"error\":{\"code\":\"unknown_tool\",\"message\":\"Unknown tool list_files\"}}","is_error":true,"tool_use_id":"toolu_1","type":"tool_result"}],"role":"user"})");
  EXPECT_EQ(parts.size(), 3U);  // text, tool call, text
  EXPECT_EQ(event_names(), (std::vector<std::string>{"text_delta", "tool_call", "tool_result", "text_delta"}));
  // The second request carries the assistant's tool_use and the tool result.
  const auto second = request_body(1);
  EXPECT_EQ(second.at("messages").as_array().size(), 3U);
  EXPECT_EQ(second.at("messages").at(1).at("content").at(1).at("type"), "tool_use");
}

// How each stop reason ends the loop.
TEST_F(LoopTest, StopReasons) {
  struct Case {
    fake_provider::Reply reply;
    std::optional<TurnError> error;
    std::size_t transcript_after;
  };
  const Case cases[] = {
      {fake_provider::text_reply("cut", "max_tokens"), std::nullopt, 2},
      {fake_provider::tool_use_reply("t", "x", "{}", ""), std::nullopt, 2},
      {fake_provider::text_reply("no", "refusal"), TurnError{"The assistant declined to continue with this request.", "refused"}, 1},
      {fake_provider::stream_of({fe::message_start(), fe::tool_use_start(0, "t", "x"), fe::block_stop(0),
                                 fe::message_delta("max_tokens"), fe::message_stop()}),
       TurnError{"The response was cut off before a tool call finished.", "max_tokens"}, 1},
      {fake_provider::stream_of({fe::message_start(), fe::message_delta("tool_use"), fe::message_stop()}), std::nullopt, 1},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    transcript = bj::array{bj::object{{"role", "user"}, {"content", "hi"}}};
    parts.clear();
    Case c = cases[i];
    if (i == 1) {
      // "tool_use" with a tool call, then a text: two iterations.
      c.reply.chunks[c.reply.chunks.size() - 2] = fe::message_delta("end_turn");
    }
    provider.script(c.reply);
    auto result = run();
    if (c.error) {
      ASSERT_FALSE(result) << i;
      EXPECT_EQ(result.error(), *c.error) << i;
    } else {
      EXPECT_TRUE(result) << i << ": " << (result ? "" : result.error().message);
    }
    EXPECT_EQ(transcript.size(), c.transcript_after) << i;
  }
}

TEST_F(LoopTest, IterationLimit) {
  EXPECT_EQ(run(0).error().code, "iteration_limit");
  EXPECT_TRUE(provider.requests().empty());
  provider.script(fake_provider::tool_use_reply("t", "list_files", "{}"));
  EXPECT_EQ(run(1).error().code, "iteration_limit");
  EXPECT_EQ(transcript.size(), 3U) << "the tool ran before the limit";
}

TEST_F(LoopTest, PauseTurnContinues) {
  provider.script(fake_provider::text_reply("part one", "pause_turn"));
  provider.script(fake_provider::text_reply(" part two"));
  ASSERT_TRUE(run());
  EXPECT_EQ(transcript.size(), 3U);
  EXPECT_EQ(parts.size(), 1U);
  EXPECT_EQ(parts[0].at("text"), "part one part two");
}

// A stop while streaming keeps what arrived; pending tool calls each get the stop's error.
TEST_F(LoopTest, StopKeepsThePartialReply) {
  auto held = fake_provider::text_reply(std::vector<std::string>{"Hel", "lo"});
  held.hold_after = 3;
  provider.script(held);
  std::jthread stopper([&] {
    provider.wait_until_held(10s);
    while (channel->size() == 0) std::this_thread::yield();
    stop.request_stop();
  });
  auto result = run();
  provider.release();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), cancelled_error());
  ASSERT_EQ(parts.size(), 1U);
  EXPECT_EQ(parts[0].at("text"), "Hel");
}

class StopOnCall final : public FileToolRunner {
 public:
  std::stop_source* stop = nullptr;
  int calls = 0;
  ToolOutcome run_file_tool(std::string_view name, const bj::value&) override {
    ++calls;
    stop->request_stop();
    return unknown_tool(name);
  }
};

TEST_F(LoopTest, StopBetweenToolCalls) {
  auto runner = std::make_shared<StopOnCall>();
  runner->stop = &stop;
  tools.files = runner;
  provider.script(fake_provider::stream_of(
      {fe::message_start(), fe::tool_use_start(0, "a", "list_files"), fe::block_stop(0), fe::tool_use_start(1, "b", "list_files"),
       fe::block_stop(1), fe::tool_use_start(2, "c", "list_files"), fe::block_stop(2), fe::message_delta("tool_use"),
       fe::message_stop()}));
  auto result = run();
  EXPECT_EQ(result.error(), cancelled_error());
  EXPECT_EQ(runner->calls, 1);
  const auto& results = transcript.back().at("content").as_array();
  ASSERT_EQ(results.size(), 3U);
  EXPECT_EQ(results[1].at("content"), "The run was stopped.");
  EXPECT_EQ(results[2].at("is_error"), true);
}

// "conversation_too_long" compacts once with the summary model and tries again.
TEST_F(LoopTest, TooLongCompactsAndRetries) {
  client = std::make_shared<testing::EveryProviderClient>(client);
  provider.script(fake_provider::error_reply(400, "invalid_request_error", "prompt is too long: 9 > 8"));
  provider.script(fake_provider::text_reply("<summary>short</summary>"));
  provider.script(fake_provider::text_reply("answered"));
  ASSERT_TRUE(run(std::nullopt, "gpt-6.2-sol"));
  ASSERT_EQ(provider.requests().size(), 3U);
  EXPECT_EQ(request_body(1).at("model"), "gpt-6.1-terra");
  // The retried request starts at the summary: a user message holding it (no provider compaction).
  const auto retried = request_body(2).at("messages").as_array();
  EXPECT_EQ(retried.at(0).at("content").at(0).at("text"), "<summary>short</summary>");

  // Again after compacting: the error ends the turn.
  provider.script(fake_provider::error_reply(400, "invalid_request_error", "prompt is too long"));
  provider.script(fake_provider::text_reply("<summary>s</summary>"));
  provider.script(fake_provider::error_reply(400, "invalid_request_error", "prompt is too long"));
  EXPECT_EQ(run(std::nullopt, "gpt-6.2-sol").error().code, "conversation_too_long");
}

// A model of another provider is never sent to this client's endpoint.
TEST_F(LoopTest, AnotherProvidersModelIsRefused) {
  const auto result = run(std::nullopt, "mistral-large-latest");
  EXPECT_EQ(result.error(), (TurnError{"a model call for the Mistral API can't go to Claude's endpoints", "agent_unavailable"}));
  EXPECT_TRUE(provider.requests().empty());
}

TEST(SkillsForTools, NeedsAreMetCaseInsensitively) {
  const std::vector<WorkspaceSkill> skills{WorkspaceSkill{"a", "", "", {"READ_SKILL"}, {}, {}, {}},
                                           WorkspaceSkill{"b", "", "", {"bash"}, {}, {}, {}},
                                           WorkspaceSkill{"c", "", "", {}, {}, {}, {}}};
  const auto usable = skills_for_tools(skills, {"read_file", "read_skill"});
  ASSERT_EQ(usable.size(), 2U);
  EXPECT_EQ(usable[0].id, "a");
  EXPECT_EQ(usable[1].id, "c");
}

}  // namespace
}  // namespace ruk::agent
