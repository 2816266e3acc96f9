#include "ruk/core/agent/reply_stream.hpp"

#include <gtest/gtest.h>

#include <deque>

#include <boost/json.hpp>

#include "fake_provider.hpp"
#include "ruk/core/agent/canonical_json.hpp"

namespace ruk::agent {
namespace {

namespace bj = boost::json;
namespace fe = fake_provider::events;

class FramesBody final : public ResponseBody {
 public:
  explicit FramesBody(std::vector<std::string> frames) : frames_(frames.begin(), frames.end()) {}
  Result<std::optional<std::string>, std::string> next_chunk(std::stop_token) override {
    if (frames_.empty()) return std::optional<std::string>{};
    std::string frame = std::move(frames_.front());
    frames_.pop_front();
    return std::optional<std::string>(std::move(frame));
  }

 private:
  std::deque<std::string> frames_;
};

struct Read {
  IterationOutcome outcome;
  bj::array parts;
  bj::array thinking;
  std::vector<AgentStreamEvent> events;
};

Read read(std::vector<std::string> frames) {
  auto channel = std::make_shared<RunEventChannel>(kRunEventCapacity);
  RunEvents events(channel);
  ProviderEventStream stream(std::make_unique<FramesBody>(std::move(frames)));
  Read r;
  r.outcome = read_reply_stream(stream, {}, r.parts, r.thinking, events);
  while (auto e = channel->try_recv()) r.events.push_back(std::move(*e));
  return r;
}

std::vector<std::string> message(std::vector<std::string> blocks, std::string_view stop_reason = "end_turn") {
  std::vector<std::string> frames{fe::message_start()};
  for (auto& b : blocks) frames.push_back(std::move(b));
  frames.push_back(fe::message_delta(stop_reason));
  frames.push_back(fe::message_stop());
  return frames;
}

TEST(ReplyStream, TextThinkingAndTextMakeTwoParts) {
  const Read r = read(message({fe::text_start(0), fe::text_delta(0, "Hel"), fe::text_delta(0, "lo"), fe::block_stop(0),
                               fe::thinking_start(1), fe::thinking_delta(1, "  "), fe::thinking_delta(1, "hmm "),
                               fe::block_stop(1), fe::text_start(2), fe::text_delta(2, "after"), fe::block_stop(2)}));
  ASSERT_TRUE(r.outcome);
  EXPECT_EQ(write_sorted(r.parts), R"([{"text":"Hello","type":"text"},{"text":"after","type":"text"}])");
  ASSERT_EQ(r.thinking.size(), 1U);
  EXPECT_EQ(r.thinking[0].at("text"), "hmm");
  EXPECT_EQ(r.thinking[0].at("before_part"), 1);
  std::vector<std::string> names;
  for (const auto& e : r.events) names.emplace_back(run_event_name(e));
  EXPECT_EQ(names, (std::vector<std::string>{"text_delta", "text_delta", "thinking", "text_delta"}))
      << "a thinking delta of only spaces sends nothing";
  EXPECT_EQ(r.outcome->stop_reason, "end_turn");
  EXPECT_EQ(r.outcome->content.size(), 3U);
}

TEST(ReplyStream, ToolInputsAreParsedOrKeptRaw) {
  const Read r = read(message({fe::tool_use_start(0, "t1", "read_file"), fe::input_json_delta(0, "{\"file_id\":"),
                               fe::input_json_delta(0, "\"f\"}"), fe::block_stop(0), fe::tool_use_start(1, "t2", "x"),
                               fe::input_json_delta(1, "{\"a\": 1"), fe::block_stop(1), fe::tool_use_start(2, "t3", "y"),
                               fe::block_stop(2)},
                              "tool_use"));
  ASSERT_TRUE(r.outcome);
  const auto& calls = r.outcome->tool_calls;
  ASSERT_EQ(calls.size(), 3U);
  EXPECT_EQ(write_sorted(calls[0].input), R"({"file_id":"f"})");
  EXPECT_EQ(calls[1].invalid_json, "{\"a\": 1");
  EXPECT_EQ(write_sorted(r.outcome->content[1].at("input")), R"({"INVALID_JSON":"{\"a\": 1"})");
  EXPECT_EQ(write_sorted(calls[2].input), "{}");
  EXPECT_TRUE(r.events.empty()) << "nothing of a tool call reaches people while its input streams";
}

TEST(ReplyStream, OrderFallbackAndEndings) {
  const Read ordered = read(message({fe::text_start(2), fe::text_start(0), fe::text_start(1)}));
  ASSERT_TRUE(ordered.outcome);
  ASSERT_EQ(ordered.outcome->content.size(), 3U);

  const bj::object fallback{{"type", "fallback"}};
  const Read fell = read(message({fe::thinking_start(0), fe::tool_use_start(1, "t", "n"), fe::block_start(2, fallback),
                                  fe::text_start(3)}));
  ASSERT_TRUE(fell.outcome);
  EXPECT_EQ(write_sorted(fell.outcome->content), R"([{"type":"fallback"},{"text":"","type":"text"}])");
  EXPECT_TRUE(fell.outcome->tool_calls.empty());

  const Read early = read({fe::message_start(), fe::text_start(0), fe::block_stop(0)});
  EXPECT_EQ(early.outcome.error(), (TurnError{"stream error: the stream ended before message_stop", "upstream_error"}));

  const Read overloaded = read({fe::message_start(), fe::error("overloaded_error", "busy")});
  EXPECT_EQ(overloaded.outcome.error(), (TurnError{"the model provider is overloaded", "overloaded"}));
}

TEST(TurnErrorFromProvider, RedactsOnlyFatalUndetailedTexts) {
  EXPECT_EQ(turn_error_from_provider_error(ModelError::of(ModelError::Kind::kInvalidRequest, "bad 'secret'")).message,
            "invalid request to the model provider: bad '[redacted]'");
  EXPECT_EQ(turn_error_from_provider_error(ModelError::detailed("anthropic answered 401 'x'", ModelError::Kind::kAuthFailed))
                .message,
            "anthropic answered 401 'x'");
  // The provider's words inside a spend limit and an API error are redacted too; a stream error's
  // own text stays (the decoder redacted what an error event said).
  EXPECT_EQ(turn_error_from_provider_error(ModelError::stream("unparseable event: missing field `text`")).message,
            "stream error: unparseable event: missing field `text`");
  EXPECT_EQ(stream_item_of(R"({"type":"error","error":{"type":"api_error","message":"key 'sk-1 2' for bo@example.com"}})")
                .error(),
            ModelError::stream("api_error: key '[redacted]' for [email]"));
  EXPECT_EQ(turn_error_from_provider_error(ModelError::api("call +1 555 123 4567", 502)).message,
            "model provider error 502: call +[number]");
  EXPECT_EQ(turn_error_from_provider_error(ModelError::of(ModelError::Kind::kSpendLimit, "\"x\" over")).message,
            "the model provider's spend or credit limit was reached: \"[redacted]\" over");
  EXPECT_EQ(turn_error_from_provider_error(ModelError::of(ModelError::Kind::kOverloaded)).message,
            "the model provider is overloaded");
}

}  // namespace
}  // namespace ruk::agent
