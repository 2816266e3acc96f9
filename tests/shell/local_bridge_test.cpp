// The local request bridge over a scripted server: the path rules, the credentials put on each
// request, the head, chunking, uploads, cancellation and the table of requests in flight.
#include <gtest/gtest.h>

#include <future>

#include "shell_test_support.hpp"
#include "ruk/api/http/body_channel.hpp"

namespace ruk::shell {
namespace {

using testing::RecordingSink;
using testing::ScriptedServer;
using testing::ShellWorld;

class LocalBridgeTest : public ::testing::Test {
 protected:
  void serve(ScriptedServer::Handler handler) {
    server_ = std::make_shared<ScriptedServer>(std::move(handler));
    bridge_ = std::make_unique<LocalBridge>(
        *world_.local, [server = server_]() -> Result<std::shared_ptr<BridgeServer>, std::string> { return server; });
  }
  Result<std::uint32_t, std::string> send(std::string method, std::string path,
                                          std::vector<std::pair<std::string, std::string>> headers = {},
                                          bool body = false) {
    return bridge_->request({std::move(method), std::move(path), std::move(headers), body}, sink_);
  }
  PendingRequests& pending() { return world_.local->pending(); }
  // The serving task removes its entry just after its last message, so a test that has seen that
  // message waits (boundedly) for the table to empty.
  bool await_no_pending() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pending().size() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return pending().size() == 0;
  }

  ShellWorld world_;
  std::shared_ptr<ScriptedServer> server_;
  std::unique_ptr<LocalBridge> bridge_;
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
};

api::Response json_answer(std::uint16_t status, std::string body) { return api::Response::json(status, std::move(body)); }

TEST_F(LocalBridgeTest, OnlyApiPathsAreTaken) {
  serve([](api::Request&) { return json_answer(200, "{}"); });
  for (std::string path : {"/v1", "/V1/spaces", "v1/spaces", "/v2/x", ""}) {
    auto refused = send("GET", path);
    ASSERT_FALSE(refused) << path;
    EXPECT_TRUE(refused.error().ends_with(" is not an API path")) << refused.error();
  }
  EXPECT_EQ(send("GET", "/v1\"\n").error(), R"("/v1\"\n" is not an API path)");
  EXPECT_EQ(send("BAD METHOD", "/v1/x").error(), "invalid HTTP method");
  EXPECT_EQ(send("GET", "/v1/a b").error(), "invalid uri character");
  EXPECT_EQ(send("GET", "/v1/x", {{"bad name", "v"}}).error(), "invalid HTTP header name");
  EXPECT_EQ(send("GET", "/v1/x", {{"x", "a\nb"}}).error(), "failed to parse header value");
  EXPECT_EQ(send("GET", "/v1/").value(), 0u) << "refusals use up no id";
  EXPECT_EQ(send("get", "/v1/x").value(), 1u) << "any token is a method";
  ASSERT_TRUE(sink_->await_messages(4));
}

TEST_F(LocalBridgeTest, SignInAndPublicPathsAreAnsweredByTheBridge) {
  serve([](api::Request&) {
    auto response = json_answer(404, R"({"error":{"code":"not_found","message":"route not found"}})");
    response.headers.add("x-served-by", "router");
    return response;
  });
  struct Case {
    std::string method;
    std::string path;
    bool reaches_server;
  };
  for (const auto& c : {Case{"GET", "/v1/auth/login", false}, Case{"GET", "/v1/public/x?y=1", false},
                        Case{"POST", "/v1/auth/info", false}, Case{"GET", "/v1/auth/info/more", false},
                        Case{"GET", "/v1/auth/info", true}, Case{"GET", "/v1/auth", true},
                        Case{"GET", "/v1/public", true}}) {
    sink_ = std::make_shared<RecordingSink>();
    ASSERT_TRUE(send(c.method, c.path));
    ASSERT_TRUE(sink_->await_finish());
    const auto messages = sink_->messages();
    ASSERT_EQ(messages.size(), 3u) << c.path;
    EXPECT_EQ(sink_->head().at("status"), 404);
    EXPECT_EQ(messages[1].text, R"({"error":{"code":"not_found","message":"route not found"}})");
    EXPECT_EQ(messages[0].text.find("x-served-by") != std::string::npos, c.reaches_server) << c.method << c.path;
  }
}

TEST_F(LocalBridgeTest, TheServerSeesTheOwnerNotTheFrontEnd) {
  serve([](api::Request&) { return api::Response::empty(204); });
  ASSERT_TRUE(send("GET", "/v1/x",
                   {{"Cookie", "ruk_session=stolen"}, {"Authorization", "Bearer mine"}, {"Origin", "https://evil.example"},
                    {"X-Kept", "1"}, {"X-Kept", "2"}}));
  ASSERT_TRUE(sink_->await_finish());
  const auto seen = server_->seen().at(0);
  EXPECT_FALSE(seen.contains("cookie"));
  EXPECT_EQ(seen.get_all("authorization"), std::vector<std::string_view>{"Bearer owner-token"});
  EXPECT_EQ(seen.get_all("origin"), std::vector<std::string_view>{"ruk://localhost"});
  EXPECT_EQ(seen.get_all("x-kept"), (std::vector<std::string_view>{"1", "2"}));
  EXPECT_EQ(sink_->messages().size(), 2u) << "an empty body: head and end, no chunk";
}

TEST_F(LocalBridgeTest, TheHeadListsVisibleValuesByName) {
  serve([](api::Request&) {
    auto response = api::Response::empty(200);
    response.headers.add("set-cookie", "a=1");
    response.headers.add("content-disposition", "attachment; filename=\"caf\xC3\xA9.txt\"");
    response.headers.add("x-tab", "a\tb");
    response.headers.add("set-cookie", "b=2");
    return response;
  });
  ASSERT_TRUE(send("GET", "/v1/x"));
  ASSERT_TRUE(sink_->await_finish());
  EXPECT_EQ(sink_->messages().at(0).text,
            R"({"event":"head","headers":[["set-cookie","a=1"],["set-cookie","b=2"],["x-tab","a\tb"]],"status":200})");
  EXPECT_EQ(sink_->messages().back().text, R"({"event":"end"})");
}

TEST_F(LocalBridgeTest, LargeBodiesArriveInChunksOfAtMostOneMebibyte) {
  serve([](api::Request&) { return json_answer(200, std::string(3'000'000, 'x')); });
  ASSERT_TRUE(send("GET", "/v1/big"));
  ASSERT_TRUE(sink_->await_finish());
  EXPECT_EQ(sink_->chunk_sizes(), (std::vector<std::size_t>{1'048'576, 1'048'576, 902'848}));
  EXPECT_TRUE(await_no_pending());
}

TEST_F(LocalBridgeTest, AFailingStreamEndsWithAnError) {
  serve([](api::Request&) {
    api::Response response;
    response.body = api::Body::from_stream(api::stream_of_chunks({"first"}));
    auto streaming = api::make_streaming_body(0);
    (void)streaming.sender->send("partial");
    (void)streaming.sender->send(fail(std::string("the disk went away")));
    streaming.sender->close();
    response.body = std::move(streaming.body);
    return response;
  });
  ASSERT_TRUE(send("GET", "/v1/x"));
  ASSERT_TRUE(sink_->await_finish());
  const auto messages = sink_->messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[1].text, "partial");
  EXPECT_EQ(messages[2].text, R"({"event":"error","message":"the disk went away"})");
}

TEST_F(LocalBridgeTest, ACancelledStreamSendsNothingMore) {
  std::shared_ptr<api::BodyChannel> producer;
  std::promise<std::stop_token> work;
  serve([&](api::Request& request) {
    auto events = api::make_streaming_body(0, request.cancel_token());
    producer = events.sender;
    work.set_value(request.cancel_token());
    api::Response response;
    response.body = std::move(events.body);
    return response;
  });
  auto id = send("GET", "/v1/events");
  ASSERT_TRUE(id);
  const std::stop_token request_work = work.get_future().get();
  (void)producer->send(std::string("data: 1\n\n"));
  ASSERT_TRUE(sink_->await_messages(2));  // head and the first event
  bridge_->cancel(*id);
  EXPECT_TRUE(request_work.stop_requested()) << "the work the request started is stopped";
  // The serving task removes its entry once it stops; neither an end nor an error follows.
  EXPECT_TRUE(await_no_pending());
  (void)producer->send(std::string("data: 2\n\n"));
  producer->close();
  EXPECT_EQ(sink_->messages().size(), 2u);
}

TEST_F(LocalBridgeTest, UploadsStreamIntoTheHandler) {
  std::promise<std::string> received;
  serve([&](api::Request& request) {
    auto body = request.body.read_all(1 << 20);
    received.set_value(body ? *body : "error: " + body.error().text);
    return api::Response::empty(204);
  });
  auto id = send("POST", "/v1/upload", {}, true);
  ASSERT_TRUE(id);
  const std::string id_text = std::to_string(*id);
  ASSERT_TRUE(bridge_->body(id_text, "hello "));
  ASSERT_TRUE(bridge_->body("+" + id_text, "world"));
  bridge_->end(*id);
  EXPECT_EQ(received.get_future().get(), "hello world");
  ASSERT_TRUE(sink_->await_finish());
  EXPECT_EQ(bridge_->body(id_text, "late").error(), "the request no longer takes a body");
  EXPECT_EQ(bridge_->body(std::nullopt, "x").error(), "the request id is missing");
  for (std::string bad : {"", "+", "-1", "4294967296", "1x", " 1"}) EXPECT_FALSE(parse_request_id(bad)) << bad;
}

TEST_F(LocalBridgeTest, EndingBeforeAnyChunkGivesAnEmptyBody) {
  std::promise<std::string> received;
  std::promise<void> go;
  auto started = go.get_future().share();
  serve([&](api::Request& request) {
    if (request.method == "GET") return api::Response::empty(204);
    started.wait();
    auto body = request.body.read_all(1 << 20);
    received.set_value(body ? *body : "error");
    return api::Response::empty(204);
  });
  auto id = send("POST", "/v1/upload", {}, true);
  ASSERT_TRUE(id);
  bridge_->end(*id);
  EXPECT_EQ(bridge_->body(std::to_string(*id), "after").error(), "the request no longer takes a body");
  go.set_value();
  EXPECT_EQ(received.get_future().get(), "");
  ASSERT_TRUE(sink_->await_finish());
  sink_ = std::make_shared<RecordingSink>();
  auto no_body = send("GET", "/v1/x");
  ASSERT_TRUE(no_body);
  EXPECT_EQ(bridge_->body(std::to_string(*no_body), "x").error(), "the request no longer takes a body");
  ASSERT_TRUE(sink_->await_finish());
}

TEST_F(LocalBridgeTest, CancellingAnUploadFailsTheHandlersRead) {
  std::promise<std::string> received;
  serve([&](api::Request& request) {
    auto body = request.body.read_all(1 << 20);
    received.set_value(body ? *body : body.error().text);
    return api::Response::empty(204);
  });
  auto id = send("POST", "/v1/upload", {}, true);
  ASSERT_TRUE(id);
  ASSERT_TRUE(bridge_->body(std::to_string(*id), "part"));
  bridge_->cancel(*id);
  bridge_->cancel(*id);  // twice is harmless
  bridge_->end(*id);
  EXPECT_EQ(received.get_future().get(), "the upload was cancelled");
  EXPECT_EQ(bridge_->body(std::to_string(*id), "more").error(), "the request no longer takes a body");
  bridge_->end(12345);
  bridge_->cancel(12345);  // unknown ids are no error
}

TEST(PendingRequests, AFinishingRequestRemovesOnlyItsOwnEntry) {
  PendingRequests table;
  std::stop_source old_request, new_request;
  table.insert(7, old_request, nullptr);
  table.insert(7, new_request, nullptr);  // the counter wrapped: the id is taken again
  table.remove(7, old_request);
  EXPECT_EQ(table.size(), 1u) << "the older request must not remove the newer one's entry";
  table.cancel(7);
  EXPECT_TRUE(new_request.stop_requested());
  EXPECT_FALSE(old_request.stop_requested());
  table.remove(7, new_request);
  EXPECT_EQ(table.size(), 0u);
}

}  // namespace
}  // namespace ruk::shell
