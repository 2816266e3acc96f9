#include "ruk/core/agent/messages_client.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include <boost/json.hpp>

#include "fake_provider.hpp"

namespace ruk::agent {
namespace {

using fake_provider::FakeProvider;
using fake_provider::Reply;
namespace fe = fake_provider::events;
using Kind = ModelError::Kind;
using namespace std::chrono_literals;

// Records the waits between attempts instead of sleeping.
struct Waits {
  std::mutex mutex;
  std::vector<std::chrono::nanoseconds> delays;
  RetrySleeper sleeper() {
    return [this](std::chrono::nanoseconds delay, std::stop_token stop) {
      std::lock_guard lock(mutex);
      delays.push_back(delay);
      return !stop.stop_requested();
    };
  }
};

class MessagesClientTest : public ::testing::Test {
 protected:
  MessagesClient client(std::string base_url = {}) {
    return MessagesClient("sk-test-key", base_url.empty() ? provider.base_url() : base_url, {}, waits.sleeper());
  }
  static ModelRequest request() {
    ModelRequest r;
    r.body = {{"stream", true}, {"model", "claude-sonnet-5-5"}, {"messages", boost::json::array{}},
              {"max_tokens", 64000}, {"system", {{{"type", "text"}, {"text", "hi"}}}}};
    return r;
  }
  // Every item of an accepted stream.
  static std::vector<StreamItem> drain(ProviderEventStream& stream) {
    std::vector<StreamItem> items;
    while (auto item = stream.next()) items.push_back(std::move(*item));
    return items;
  }

  FakeProvider provider;
  Waits waits;
};

// The fake receives the headers, the body with sorted keys and no anthropic-beta without betas.
TEST_F(MessagesClientTest, SendsHeadersAndSortedBody) {
  provider.script(fake_provider::text_reply("Hello"));
  auto c = client(provider.base_url() + "//");
  auto stream = c.stream_messages(request(), {});
  ASSERT_TRUE(stream) << model_error_text(stream.error());
  (void)drain(**stream);

  const auto requests = provider.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].path, "/v1/messages");
  EXPECT_EQ(requests[0].header("x-api-key"), "sk-test-key");
  EXPECT_EQ(requests[0].header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(requests[0].header("content-type"), "application/json");
  EXPECT_EQ(requests[0].header("accept"), "text/event-stream");
  EXPECT_EQ(requests[0].header("anthropic-beta"), "");
  EXPECT_EQ(requests[0].body,
            R"({"max_tokens":64000,"messages":[],"model":"claude-sonnet-5-5","stream":true,)"
            R"("system":[{"text":"hi","type":"text"}]})");
}

TEST(MessagesRequestHeaders, InOrderWithBetasJoined) {
  const auto headers = messages_request_headers("k", {"a-1", "b-2"});
  std::vector<std::string> names;
  for (const auto& [name, value] : headers) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"x-api-key", "anthropic-version", "content-type", "accept", "anthropic-beta"}));
  EXPECT_EQ(headers.back().second, "a-1,b-2");
  EXPECT_EQ(messages_request_headers("k", {}).size(), 4U);
}

// A streamed reply arrives as its events, in order, split frames and pings included.
TEST_F(MessagesClientTest, StreamsTheEvents) {
  Reply reply = fake_provider::text_reply(std::vector<std::string>{"Hel", "lo"});
  // Split one frame across two chunks and add a ping.
  std::string frame = reply.chunks[2];
  reply.chunks[2] = frame.substr(0, 10);
  reply.chunks.insert(reply.chunks.begin() + 3, frame.substr(10));
  reply.chunks.insert(reply.chunks.begin() + 1, fe::ping());
  provider.script(reply);
  auto c = client();
  auto stream = c.stream_messages(request(), {});
  ASSERT_TRUE(stream);
  const auto items = drain(**stream);
  ASSERT_EQ(items.size(), 8U);
  EXPECT_TRUE(std::holds_alternative<MessageStart>(*items[0]));
  EXPECT_TRUE(std::holds_alternative<Ping>(*items[1]));
  EXPECT_EQ(std::get<TextDelta>(std::get<ContentBlockDelta>(*items[3]).delta).text, "Hel");
  EXPECT_EQ(std::get<MessageDelta>(*items[6]).stop_reason, "end_turn");
  EXPECT_TRUE(std::holds_alternative<MessageStop>(*items[7]));
}

// Retries: how many requests each answer sequence makes, the waits, and the final outcome.
TEST_F(MessagesClientTest, RetriesTransientFailuresThreeTimesAtMost) {
  struct Case {
    std::string name;
    std::vector<Reply> replies;
    std::size_t requests;
    std::vector<std::chrono::milliseconds> waits;
    std::optional<Kind> error;  // none: the stream was accepted
  };
  const std::vector<std::pair<std::string, std::string>> after_0{{"Retry-After", "0"}};
  const Case cases[] = {
      {"three 500s",
       {fake_provider::error_reply(500, "api_error", "a"), fake_provider::error_reply(500, "api_error", "b"),
        fake_provider::error_reply(500, "api_error", "c")},
       3, {1000ms, 2000ms}, Kind::kApi},
      {"429 then 200", {fake_provider::error_reply(429, "rate_limit_error", "x", after_0), fake_provider::text_reply("ok")},
       2, {0ms}, std::nullopt},
      {"Retry-After 120 waits 30 s",
       {fake_provider::error_reply(429, "rate_limit_error", "x", {{"Retry-After", "120"}}),
        fake_provider::text_reply("ok")},
       2, {30000ms}, std::nullopt},
      {"a Retry-After that is no number backs off",
       {fake_provider::error_reply(503, "api_error", "x", {{"Retry-After", "later"}}), fake_provider::text_reply("ok")},
       2, {1000ms}, std::nullopt},
      {"529 is retried", {fake_provider::error_reply(529, "overloaded_error", "x"), fake_provider::text_reply("ok")}, 2,
       {1000ms}, std::nullopt},
      {"billing is never retried", {fake_provider::error_reply(429, "billing_error", "pay up")}, 1, {},
       Kind::kSpendLimit},
      {"401 once", {fake_provider::error_reply(401, "authentication_error", "invalid x-api-key")}, 1, {},
       Kind::kDetailed},
      {"403 once", {fake_provider::error_reply(403, "permission_error", "no")}, 1, {}, Kind::kDetailed},
      {"too long", {fake_provider::error_reply(400, "invalid_request_error", "prompt is too long: 1 > 0")}, 1, {},
       Kind::kContextTooLong},
  };
  for (const auto& c : cases) {
    FakeProvider fresh;
    for (const auto& reply : c.replies) fresh.script(reply);
    Waits recorded;
    MessagesClient client("sk-test-key", fresh.base_url(), {}, recorded.sleeper());
    auto stream = client.stream_messages(request(), {});
    EXPECT_EQ(fresh.requests().size(), c.requests) << c.name;
    std::vector<std::chrono::milliseconds> waited;
    for (auto d : recorded.delays) waited.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d));
    EXPECT_EQ(waited, c.waits) << c.name;
    if (c.error) {
      ASSERT_FALSE(stream) << c.name;
      EXPECT_EQ(stream.error().kind, *c.error) << c.name << ": " << model_error_text(stream.error());
    } else {
      ASSERT_TRUE(stream) << c.name << ": " << model_error_text(stream.error());
      EXPECT_TRUE(std::holds_alternative<MessageStop>(*drain(**stream).back()));
    }
  }
}

TEST_F(MessagesClientTest, AuthenticationFailureIsDetailedAndRedacted) {
  provider.script(fake_provider::error_reply(401, "authentication_error", "key \"sk-ant-123 456\" is wrong"));
  auto c = client();
  auto stream = c.stream_messages(request(), {});
  ASSERT_FALSE(stream);
  EXPECT_EQ(provider_error_code(stream.error()), "provider_auth_failed");
  EXPECT_EQ(model_error_text(stream.error()), "anthropic answered 401 authentication_error: key \"[redacted]\" is wrong");
}

TEST_F(MessagesClientTest, AnotherProvidersEndpointIsRefusedWithoutAnExchange) {
  auto c = client();
  ModelRequest r = request();
  r.endpoint = ModelEndpoint::kMistralApi;
  auto stream = c.stream_messages(r, {});
  ASSERT_FALSE(stream);
  EXPECT_EQ(stream.error(), ModelError::unavailable("a model call for the Mistral API can't go to Claude's endpoints"));
  EXPECT_EQ(provider_error_code(stream.error()), "agent_unavailable");
  EXPECT_TRUE(provider.requests().empty());
}

TEST_F(MessagesClientTest, ANetworkFailureIsRetriedThenReported) {
  // Nothing listens on the port of a provider that has gone.
  std::string gone;
  {
    FakeProvider closed;
    gone = closed.base_url();
  }
  auto c = client(gone);
  auto stream = c.stream_messages(request(), {});
  ASSERT_FALSE(stream);
  EXPECT_EQ(stream.error().kind, Kind::kNetwork);
  EXPECT_EQ(waits.delays.size(), 2U);
}

// Errors inside an accepted stream are items: an in-stream overload, a cut connection.
TEST_F(MessagesClientTest, InStreamErrorsAreItems) {
  Reply overloaded = fake_provider::stream_of({fe::message_start(), fe::error("overloaded_error", "Overloaded")});
  provider.script(overloaded);
  Reply cut = fake_provider::stream_of({fe::message_start(), fe::text_start(0), "data: {\"type\":\"content_block_del"});
  cut.cut = true;
  provider.script(cut);
  auto c = client();

  auto first = c.stream_messages(request(), {});
  ASSERT_TRUE(first);
  auto items = drain(**first);
  ASSERT_EQ(items.size(), 2U);
  EXPECT_EQ(items[1].error().kind, Kind::kOverloaded);

  auto second = c.stream_messages(request(), {});
  ASSERT_TRUE(second);
  items = drain(**second);
  ASSERT_EQ(items.size(), 3U);
  EXPECT_EQ(items[2].error().kind, Kind::kStream);
}

// A stop request ends a held stream at once, and ends a wait between attempts.
TEST_F(MessagesClientTest, StopEndsTheStreamAndTheRetryWait) {
  Reply held = fake_provider::text_reply(std::vector<std::string>{"Hel", "lo"});
  held.hold_after = 3;  // message_start, block start, "Hel"
  provider.script(held);
  auto c = client();
  std::stop_source stop;
  auto stream = c.stream_messages(request(), stop.get_token());
  ASSERT_TRUE(stream);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE((*stream)->next(stop.get_token()));
  ASSERT_TRUE(provider.wait_until_held(10s));
  std::jthread stopper([&] { stop.request_stop(); });
  EXPECT_FALSE((*stream)->next(stop.get_token()));
  provider.release();

  provider.script(fake_provider::error_reply(500, "api_error", "x"));
  std::stop_source stop_waiting;
  MessagesClient sleepy("k", provider.base_url(), {}, real_sleeper());
  std::jthread later([&] {
    provider.wait_for_requests(2, 10s);
    stop_waiting.request_stop();
  });
  auto refused = sleepy.stream_messages(request(), stop_waiting.get_token());
  EXPECT_FALSE(refused);
  EXPECT_EQ(provider.requests().size(), 2U) << "no further attempt after the stop";
}

TEST_F(MessagesClientTest, AKeyThatIsNoHeaderValueIsRefusedWithoutAnExchange) {
  MessagesClient broken("sk-\r\nx-evil: 1", provider.base_url(), {}, waits.sleeper());
  auto stream = broken.stream_messages(request(), {});
  ASSERT_FALSE(stream);
  EXPECT_EQ(stream.error().kind, Kind::kUnavailable);
  EXPECT_TRUE(provider.requests().empty());
}

}  // namespace
}  // namespace ruk::agent
