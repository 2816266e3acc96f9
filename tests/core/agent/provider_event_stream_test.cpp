#include "ruk/core/agent/provider_event_stream.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace ruk::agent {
namespace {

using Kind = ModelError::Kind;

// A body made of given chunks, optionally ending with a transport failure.
class ChunkBody final : public ResponseBody {
 public:
  explicit ChunkBody(std::vector<std::string> chunks, std::optional<std::string> failure = std::nullopt)
      : chunks_(chunks.begin(), chunks.end()), failure_(std::move(failure)) {}
  Result<std::optional<std::string>, std::string> next_chunk(std::stop_token) override {
    if (!chunks_.empty()) {
      std::string chunk = std::move(chunks_.front());
      chunks_.pop_front();
      return std::optional<std::string>(std::move(chunk));
    }
    if (failure_) return fail(*std::exchange(failure_, std::nullopt));
    return std::optional<std::string>{};
  }

 private:
  std::deque<std::string> chunks_;
  std::optional<std::string> failure_;
};

std::vector<StreamItem> drain(std::vector<std::string> chunks, std::optional<std::string> failure = std::nullopt) {
  ProviderEventStream stream(std::make_unique<ChunkBody>(std::move(chunks), std::move(failure)));
  std::vector<StreamItem> items;
  while (auto item = stream.next()) items.push_back(std::move(*item));
  return items;
}

// Framing: lines split across chunks, CR LF, several data lines, comments and data-less events.
TEST(SseFraming, DecodesEventsAcrossChunks) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> data;
  };
  const Case cases[] = {
      {{"data: {\"type\":\"ping\"}\n\n"}, {R"({"type":"ping"})"}},
      {{"data:{\"type\":\"ping\"}\n\n"}, {R"({"type":"ping"})"}},
      {{"data: {\"type\":", "\"ping\"}\n", "\n"}, {R"({"type":"ping"})"}},
      {{"data: a\r\ndata: b\r\n\r\n"}, {"a\nb"}},
      {{"data: x\n\r\n"}, {"x"}},
      {{"event: message_stop\n\n", ": comment\n\n", "id: 3\nretry: 10\n\n"}, {}},
      {{"data\n\n"}, {""}},
      {{"DATA: x\n\n"}, {}},
      {{"data: half an event\n"}, {}},  // the body ends before the empty line
      {{"data: \xff\n\n"}, {"\xEF\xBF\xBD"}},
  };
  for (const auto& c : cases) {
    SseDecoder decoder;
    std::vector<std::string> data;
    for (const auto& chunk : c.chunks) decoder.feed(chunk, data);
    EXPECT_EQ(data, c.data) << c.chunks.front();
  }
}

TEST(SseFraming, AnEventSplitOverTwoChunksComesAfterTheSecond) {
  SseDecoder decoder;
  std::vector<std::string> data;
  decoder.feed("data: {\"type\":\"ping\"}\n", data);
  EXPECT_TRUE(data.empty());
  decoder.feed("\n", data);
  EXPECT_EQ(data.size(), 1U);
}

// Each data text becomes an event or the model error the Part names.
TEST(StreamItems, ReadEventsStrictly) {
  struct Case {
    std::string data;
    std::size_t variant;               // index in StreamEvent when the item is an event
    std::optional<Kind> error;         // the error's kind when it is not
    std::string error_message_prefix;  // and the start of its message
  };
  const Case cases[] = {
      {R"({"type":"ping"})", 6, std::nullopt, ""},
      {R"({"index":2,"type":"content_block_stop","extra":[1,2]})", 3, std::nullopt, ""},
      {R"({"type":"content_block_delta","index":0,"delta":{"type":"novel"}})", 2, std::nullopt, ""},
      {R"({"type":"message_delta","delta":{},"usage":null})", 4, std::nullopt, ""},
      {R"({"type":"surprise","index":-1})", 8, std::nullopt, ""},
      {R"({"type":"message_delta"})", 0, Kind::kStream, "unparseable event: missing field `delta`"},
      {R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta"}})", 0, Kind::kStream,
       "unparseable event: missing field `text`"},
      {R"({"type":"content_block_stop","index":-1})", 0, Kind::kStream, "unparseable event: "},
      {R"({"type":"content_block_stop","index":"1"})", 0, Kind::kStream, "unparseable event: "},
      {R"({"type":"ping"} trailing)", 0, Kind::kStream, "unparseable event: "},
      {R"({"index":1})", 0, Kind::kStream, "unparseable event: missing field `type`"},
      {R"({"type":"ping","type":"ping"})", 0, Kind::kStream, "unparseable event: duplicate field `type`"},
      {R"({"type":"error","error":{"type":"overloaded_error","message":"x"}})", 0, Kind::kOverloaded, ""},
      {R"({"type":"error","error":{"type":"rate_limit_error","message":"x"}})", 0, Kind::kRateLimited, ""},
      {R"({"type":"error","error":{"type":"billing_error","message":"x"}})", 0, Kind::kSpendLimit, "x"},
      {R"({"type":"error","error":{"type":"api_error","message":"SPEND LIMIT hit"}})", 0, Kind::kSpendLimit,
       "SPEND LIMIT hit"},
      {R"({"type":"error","error":{"type":"api_error","message":"boom"}})", 0, Kind::kStream, "api_error: boom"},
      {R"({"type":"error","error":{}})", 0, Kind::kStream, ": "},
  };
  for (const auto& c : cases) {
    const StreamItem item = stream_item_of(c.data);
    if (!c.error) {
      ASSERT_TRUE(item.has_value()) << c.data << ": " << item.error().message;
      EXPECT_EQ(item->index(), c.variant) << c.data;
    } else {
      ASSERT_FALSE(item.has_value()) << c.data;
      EXPECT_EQ(item.error().kind, *c.error) << c.data;
      EXPECT_TRUE(item.error().message.starts_with(c.error_message_prefix)) << c.data << " -> " << item.error().message;
    }
  }
}

TEST(StreamItems, KeepsTheDeltaAndBlockContent) {
  const auto compaction = stream_item_of(R"({"type":"content_block_delta","index":7,"delta":{"type":"compaction_delta","content":null}})");
  ASSERT_TRUE(compaction);
  const auto& delta = std::get<ContentBlockDelta>(*compaction);
  EXPECT_EQ(delta.index, 7U);
  EXPECT_FALSE(std::get<CompactionDelta>(delta.delta).content);

  const auto start = stream_item_of(R"({"type":"content_block_start","index":1,"content_block":{"type":"tool_use","id":"t"}})");
  ASSERT_TRUE(start);
  EXPECT_EQ(std::get<ContentBlockStart>(*start).content_block.at("id"), "t");
}

// A transport failure is one error item, after which the stream ends; a cut event is dropped.
TEST(ProviderEventStreamTest, AFailedReadIsOneItemThenTheEnd) {
  const auto items = drain({"data: {\"type\":\"ping\"}\n\ndata: {\"type\":"}, std::string("connection reset"));
  ASSERT_EQ(items.size(), 2U);
  EXPECT_TRUE(items[0].has_value());
  EXPECT_EQ(items[1].error(), ModelError::stream("connection reset"));
}

TEST(ProviderEventStreamTest, MalformedDataDoesNotStopTheStream) {
  const auto items = drain({"data: nope\n\ndata: {\"type\":\"message_stop\"}\n\n"});
  ASSERT_EQ(items.size(), 2U);
  EXPECT_FALSE(items[0].has_value());
  EXPECT_TRUE(std::holds_alternative<MessageStop>(*items[1]));
}

}  // namespace
}  // namespace ruk::agent
