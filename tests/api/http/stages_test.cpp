// The middleware stages on their own and through the router: origin check, compression and its
// negotiation, cross-origin rules, rejection rewriting, time-outs and request ids.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <zlib.h>

#include "router_fixture.hpp"
#include "ruk/api/http/body_channel.hpp"
#include "ruk/api/http/compression.hpp"
#include "ruk/api/http/cors.hpp"
#include "ruk/api/http/rejections.hpp"
#include "ruk/api/http/request_id.hpp"
#include "ruk/base/runtime/timer.hpp"

namespace ruk::api {
namespace {

using testing::body_text;
using testing::make_request;

// Runs one stage over a fixed inner answer.
Response run_stage(const Stage& stage, Request request, std::function<Response(Request&)> inner) {
  std::vector<Stage> stages{stage, [inner](Request& r, const Next&) { return inner(r); }};
  return Next(stages, 0)(request);
}

Response plain(std::uint16_t status, std::string body, std::string content_type = "text/plain; charset=utf-8") {
  Response r;
  r.status = status;
  if (!content_type.empty()) r.headers.set("content-type", content_type);
  r.body = Body(std::move(body));
  return r;
}

TEST(OriginCheck, Table) {
  OriginRules rules{"https://app.example", web_view_origins("ruk")};
  auto stage = check_request_origin_stage(rules);
  struct Case {
    const char* method;
    const char* path;
    Headers headers;
    bool passes;
  } cases[] = {
      {"GET", "/v1/x", {{"cookie", "a=b"}, {"origin", "https://evil.example"}}, true},
      {"POST", "/v1/x", {{"cookie", "a=b"}, {"origin", "https://app.example"}}, true},
      {"POST", "/v1/x", {{"cookie", "a=b"}, {"origin", "ruk://localhost"}}, false},
      {"POST", "/v1/x", {{"origin", "https://ruk.localhost"}}, true},
      {"POST", "/v1/x", {{"authorization", "Bearer tok"}}, true},
      {"POST", "/v1/x", {{"authorization", "bearer tok"}, {"origin", "https://evil.example"}}, false},
      {"POST", "/v1/x", {{"authorization", "Bearer    "}}, false},
      {"POST", "/v1/x", {{"cookie", "a=b"}}, false},
      {"POST", "/v1/hooks/abc", {{"cookie", "a=b"}}, true},
      {"POST", "/v1/share/xyz/unlock", {}, true},
      {"POST", "/v1/webhooks/github", {}, false},
      {"POST", "/v1/integrations/fake/slack/api/chat.postMessage", {}, true},
      {"DELETE", "/v1/x", {{"cookie", "a=b"}, {"origin", "https://evil.example"}}, false},
      {"POST", "/v1/x", {{"cookie", "a=b"}, {"origin", "https://app.example/"}}, false},
  };
  for (const auto& c : cases) {
    auto response = run_stage(stage, make_request(c.method, c.path, c.headers), [](Request&) { return Response::empty(204); });
    EXPECT_EQ(response.status == 204, c.passes) << c.method << " " << c.path;
    if (!c.passes) {
      EXPECT_EQ(body_text(response), R"({"error":{"code":"invalid_origin","message":"the request origin is not allowed"}})");
    }
  }
}

TEST(Compression, Negotiation) {
  struct Case {
    std::vector<const char*> values;
    Encoding expected;
  } cases[] = {
      {{}, Encoding::kIdentity},
      {{"gzip, deflate, br"}, Encoding::kGzip},
      {{"br"}, Encoding::kIdentity},
      {{"identity;q=0"}, Encoding::kNone},
      {{"gzip;q=0, identity;q=0"}, Encoding::kNone},
      {{"*;q=0"}, Encoding::kNone},
      {{"*;q=0, identity"}, Encoding::kIdentity},
      {{"*"}, Encoding::kGzip},
      {{"gzip;q=0.5, identity;q=0.5"}, Encoding::kGzip},
      {{"identity, gzip;q=0.5"}, Encoding::kIdentity},
      {{"GZIP"}, Encoding::kGzip},
      {{"x-gzip"}, Encoding::kGzip},
      {{"br", "gzip"}, Encoding::kGzip},
  };
  for (const auto& c : cases) {
    Headers h;
    for (const char* v : c.values) h.add("accept-encoding", v);
    EXPECT_EQ(negotiate_encoding(h), c.expected) << (c.values.empty() ? "(none)" : c.values[0]);
  }
}

TEST(Compression, WhatIsWorthCompressing) {
  const std::string big(64, 'x');
  struct Case {
    const char* content_type;
    std::string body;
    bool worth;
  } cases[] = {
      {"application/json", big, true},
      {"application/json", std::string(31, 'x'), false},
      {"image/svg+xml", big, false},
      {"image/png", big, false},
      {"text/event-stream", big, false},
      {"application/grpc", big, false},
      {"application/grpc-web", big, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_worth_compressing(plain(200, c.body, c.content_type)), c.worth) << c.content_type;
  }
  auto encoded = plain(200, big, "application/json");
  encoded.headers.set("content-encoding", "br");
  EXPECT_FALSE(is_worth_compressing(encoded));
  auto partial = plain(206, big, "application/json");
  partial.headers.set("content-range", "bytes 0-63/100");
  EXPECT_FALSE(is_worth_compressing(partial));
}

std::string gunzip(const std::string& data) {
  z_stream s{};
  inflateInit2(&s, 15 + 16);
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  std::string out(1 << 16, '\0');
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  inflate(&s, Z_FINISH);
  out.resize(s.total_out);
  inflateEnd(&s);
  return out;
}

TEST(Compression, GzipsBytesAndStreamsAndMarksVary) {
  auto stage = compression_stage();
  const std::string json = R"({"items":[1,2,3],"padding":"................................"})";
  auto response = run_stage(stage, make_request("GET", "/", {{"accept-encoding", "gzip"}}), [&](Request&) {
    auto r = plain(200, json, "application/json");
    r.headers.set("content-length", std::to_string(json.size()));
    r.headers.set("vary", "Origin");
    return r;
  });
  EXPECT_EQ(response.headers.get("content-encoding"), "gzip");
  EXPECT_FALSE(response.headers.contains("content-length"));
  EXPECT_EQ(response.headers.get_all("vary").size(), 2u);
  std::string compressed = response.body.bytes();
  ASSERT_GE(compressed.size(), 10u);
  EXPECT_EQ(static_cast<unsigned char>(compressed[9]), 255);  // operating system byte
  EXPECT_EQ(gunzip(compressed), json);

  auto streamed = run_stage(stage, make_request("GET", "/", {{"accept-encoding", "gzip"}}), [&](Request&) {
    Response r;
    r.headers.set("content-type", "application/octet-stream");
    r.body = Body::from_stream(stream_of_chunks({json.substr(0, 10), json.substr(10)}));
    return r;
  });
  EXPECT_EQ(gunzip(body_text(streamed)), json);

  auto identity = run_stage(stage, make_request("GET", "/"), [&](Request&) {
    auto r = plain(200, json, "application/json");
    r.headers.set("vary", "Accept-Encoding, Origin");
    return r;
  });
  EXPECT_FALSE(identity.headers.contains("content-encoding"));
  EXPECT_EQ(identity.headers.get_all("vary").size(), 1u);
}

TEST(StreamingBody, ChunksFromAnotherThreadGzippedOnTheWay) {
  auto streaming = make_streaming_body(2);
  std::jthread producer([sender = streaming.sender] {
    for (int i = 0; i < 50; ++i) sender->send(BodyChunk(std::string("data: event ") + std::to_string(i) + "\n\n"));
    sender->close();
  });
  Response r;
  r.headers.set("content-type", "application/x-ndjson");
  r.body = std::move(streaming.body);
  auto response = run_stage(compression_stage(), make_request("GET", "/", {{"accept-encoding", "gzip"}}),
                            [&](Request&) { return std::move(r); });
  std::string plain = gunzip(body_text(response));
  EXPECT_TRUE(plain.starts_with("data: event 0\n\n"));
  EXPECT_TRUE(plain.ends_with("data: event 49\n\n"));

  auto failing = make_streaming_body(2);
  failing.sender->send(BodyChunk(std::string("partial")));
  failing.sender->send(BodyChunk(fail(std::string("the run failed"))));
  auto read = failing.body.read_all(1024);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text, "the run failed");
}

TEST(Compression, RefusedEncodingsThroughTheRouter) {
  RouteRegistry registry;
  registry.add(RouteGroup({testing::route("POST", "/v1/x", testing::echo_path_handler()),
                           testing::route("GET", "/v1/x", testing::echo_path_handler())}));
  RouterSettings settings;
  settings.app_origin = "https://app.example";
  Router router(testing::test_state(), std::move(registry), settings, {});

  auto refused = router.handle(make_request("GET", "/v1/x", {{"accept-encoding", "identity;q=0"}}));
  EXPECT_EQ(refused.status, 406);
  EXPECT_EQ(testing::body_text(refused),
            R"({"error":{"code":"not_acceptable","message":"none of the accepted content encodings can be served"}})");

  // A stage outside the check answers first; only the status becomes 406.
  auto foreign = router.handle(make_request("POST", "/v1/x", {{"accept-encoding", "identity;q=0"}, {"cookie", "a=b"}}));
  EXPECT_EQ(foreign.status, 406);
  EXPECT_EQ(testing::body_text(foreign), R"({"error":{"code":"invalid_origin","message":"the request origin is not allowed"}})");
}

TEST(Cors, PreflightAndSimpleRequests) {
  auto stage = cors_stage(web_view_origins("ruk"));
  auto inner = [](Request&) { return Response::empty(204); };
  auto allowed = run_stage(stage,
                           make_request("OPTIONS", "/v1/x", {{"origin", "ruk://localhost"}, {"access-control-request-method", "POST"}}),
                           inner);
  EXPECT_EQ(allowed.headers.get("access-control-allow-origin"), "ruk://localhost");
  EXPECT_EQ(allowed.headers.get("access-control-allow-methods"), "GET,POST,PUT,PATCH,DELETE");
  EXPECT_EQ(allowed.headers.get("access-control-allow-headers"),
            "authorization,content-type,accept,if-match,last-event-id,ruk-via-space,ruk-via-workspace,ruk-login-flow");
  EXPECT_EQ(allowed.headers.get("access-control-max-age"), "600");
  EXPECT_FALSE(allowed.headers.contains("access-control-allow-credentials"));

  auto foreign = run_stage(
      stage, make_request("OPTIONS", "/v1/x", {{"origin", "https://evil.example"}, {"access-control-request-method", "POST"}}), inner);
  EXPECT_FALSE(foreign.headers.contains("access-control-allow-origin"));

  auto simple = run_stage(stage, make_request("GET", "/v1/x", {{"origin", "https://ruk.localhost"}}), inner);
  EXPECT_EQ(simple.status, 204);
  EXPECT_EQ(simple.headers.get("access-control-allow-origin"), "https://ruk.localhost");
  EXPECT_TRUE(simple.headers.get("access-control-expose-headers")->find("x-request-id") != std::string_view::npos);
}

TEST(Rejections, PlainErrorsBecomeErrorBody) {
  auto stage = map_framework_rejections_stage();
  struct Case {
    Response inner;
    std::uint16_t status;
    std::string body;  // empty: passed unchanged
  } cases[] = {
      {plain(404, "", ""), 404, R"({"error":{"code":"not_found","message":"Not Found"}})"},
      {plain(400, "  Invalid URL: bad id \n"), 400, R"({"error":{"code":"bad_request","message":"Invalid URL: bad id"}})"},
      {plain(500, "secret stack trace"), 500, R"({"error":{"code":"internal","message":"Internal Server Error"}})"},
      {plain(404, std::string(4097, 'x')), 404, R"({"error":{"code":"not_found","message":"Not Found"}})"},
      {plain(429, "slow down"), 429, R"({"error":{"code":"bad_request","message":"slow down"}})"},
      {plain(599, ""), 599, R"({"error":{"code":"internal","message":"error"}})"},
      {plain(404, "{}", "application/json"), 404, ""},
      {plain(404, "x", ""), 404, R"({"error":{"code":"not_found","message":"x"}})"},
      {plain(200, "ok"), 200, ""},
      // An overlong form is never copied into the JSON answer as it stands.
      {plain(400, "bad \xE0\x80\x80 id"), 400,
       "{\"error\":{\"code\":\"bad_request\",\"message\":\"bad \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD id\"}}"},
      {plain(400, "\xC2\xA0" "cut \xF0\x9F\x98"), 400,
       "{\"error\":{\"code\":\"bad_request\",\"message\":\"cut \xEF\xBF\xBD\"}}"},
  };
  for (auto& c : cases) {
    const std::string original = c.inner.body.bytes();
    auto inner = c.inner;
    auto response = run_stage(stage, make_request("GET", "/"), [&](Request&) { return inner; });
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(body_text(response), c.body.empty() ? original : c.body) << original.substr(0, 30);
  }
  auto with_headers = plain(405, "");
  with_headers.headers.set("allow", "GET");
  with_headers.headers.set("retry-after", "3");
  auto kept = run_stage(stage, make_request("GET", "/"), [&](Request&) { return with_headers; });
  EXPECT_EQ(kept.headers.get("allow"), "GET");
  EXPECT_EQ(kept.headers.get("retry-after"), "3");
  EXPECT_EQ(kept.headers.get("content-type"), "application/json");

  auto empty_type = plain(404, "x", "");
  empty_type.headers.set("content-type", "");
  EXPECT_EQ(body_text(*std::make_unique<Response>(run_stage(stage, make_request("GET", "/"), [&](Request&) { return empty_type; }))), "x");
  auto download = plain(403, "x");
  download.headers.set("content-disposition", "attachment");
  EXPECT_EQ(body_text(*std::make_unique<Response>(run_stage(stage, make_request("GET", "/"), [&](Request&) { return download; }))), "x");
}

// The time-out stage over an inner handler. Handlers left running past their deadline use the
// stack, so their threads are joined before it goes (as the router does).
struct TimedStack {
  TimedStack(TimeoutRules rules, std::function<Response(Request&)> inner)
      : stages{enforce_request_timeout_stage(handling, rules),
               [inner = std::move(inner)](Request& r, const Next&) { return inner(r); }} {}
  ~TimedStack() { handling->shutdown(); }
  Response operator()(Request& request) const { return Next(stages, 0)(request); }
  Response operator()(Request&& request) const { return (*this)(request); }

  std::shared_ptr<ElasticPool> handling = std::make_shared<ElasticPool>("test-handling");
  std::vector<Stage> stages;
};

TEST(Timeout, SlowHandlerIsCutOffAndUploadsAreNot) {
  TimeoutRules rules{std::chrono::milliseconds(50), std::chrono::milliseconds(80)};
  TimedStack waits_for_cancel(rules, [](Request& r) {
    sleep_for(std::chrono::seconds(10), r.cancel_token());
    return Response::empty(200);
  });
  auto response = waits_for_cancel(make_request("GET", "/v1/slow"));
  EXPECT_EQ(response.status, 408);
  EXPECT_EQ(body_text(response), R"({"error":{"code":"request_timeout","message":"the request took too long"}})");

  EXPECT_EQ(request_timeout_for("POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/files", rules), std::nullopt);
  for (std::string_view method : {"PUT", "GET"})
    EXPECT_EQ(request_timeout_for(method, "/v1/organisations/{organisation_id}/spaces/{space_id}/files/{file_id}/content",
                                  rules),
              std::nullopt)
        << method;
  EXPECT_EQ(request_timeout_for("POST",
                                "/v1/organisations/{organisation_id}/spaces/{space_id}/apps/{app_id}/instances/{instance_id}/images",
                                rules),
            std::chrono::milliseconds(80));
  EXPECT_EQ(request_timeout_for("GET", std::nullopt, rules), std::chrono::milliseconds(50));

  // A body that streams after the head is not cut by the deadline; the caller can still stop it.
  auto caller = make_request("GET", "/v1/events");
  std::stop_source caller_handle = caller.cancellation;
  std::stop_token stream_token;
  TimedStack streams(rules, [&](Request& r) {
    stream_token = r.cancel_token();
    return Response::empty(200);
  });
  auto fast = streams(std::move(caller));
  EXPECT_EQ(fast.status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_FALSE(stream_token.stop_requested());
  caller_handle.request_stop();
  EXPECT_TRUE(stream_token.stop_requested());
}

// Guards against a time-out answered only when the handler returns: a handler that cannot stop
// before its safe point still gets its 408 at the deadline and is asked to stop there; it runs
// with the body and with what was in force for the request (its span).
TEST(Timeout, AnsweredAtTheDeadlineWhileTheHandlerRunsOn) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<bool> stop_seen;
  std::optional<std::string> span_path;
  TimedStack held(TimeoutRules{std::chrono::milliseconds(30), {}}, [&](Request& r) {
    if (const RequestSpan* s = CurrentRequestSpan::get()) span_path = s->path;
    EXPECT_EQ(r.body.bytes(), "payload");
    released.wait();  // a store transaction that cannot be cut short
    stop_seen.set_value(r.cancel_token().stop_requested());
    return Response::empty(200);
  });
  Request request = make_request("POST", "/v1/slow");
  request.body = Body(std::string("payload"));
  Response response = [&] {
    CurrentRequestSpan::Scope span(RequestSpan{"POST", "/v1/slow", "req-1"});
    return held(std::move(request));
  }();
  EXPECT_EQ(response.status, 408);  // while the handler is still held
  release.set_value();
  EXPECT_TRUE(stop_seen.get_future().get());
  held.handling->shutdown();
  EXPECT_EQ(span_path, "/v1/slow");

  // Answered in time: the response, and the request as the inner stages left it.
  TimedStack quick(TimeoutRules{std::chrono::seconds(30), {}}, [](Request& r) {
    r.headers.set("ruk-organisation", "o1");
    return Response::empty(204);
  });
  Request seen = make_request("GET", "/v1/quick");
  EXPECT_EQ(quick(seen).status, 204);
  EXPECT_EQ(seen.headers.get("ruk-organisation"), "o1");
}

TEST(RequestId, KeptMadeAndEchoed) {
  auto stage = trace_request_stage();
  std::string seen;
  auto response = run_stage(stage, make_request("GET", "/"), [&](Request& r) {
    seen = std::string(*r.headers.get("x-request-id"));
    return Response::empty(200);
  });
  EXPECT_EQ(seen.size(), 36u);
  EXPECT_EQ(seen[14], '4');
  EXPECT_EQ(response.headers.get("x-request-id"), seen);

  auto kept = run_stage(stage, make_request("GET", "/", {{"x-request-id", "abc"}}), [](Request&) { return Response::empty(200); });
  EXPECT_EQ(kept.headers.get("x-request-id"), "abc");
  auto own = run_stage(stage, make_request("GET", "/", {{"x-request-id", "abc"}}), [](Request&) {
    auto r = Response::empty(200);
    r.headers.set("x-request-id", "h-1");
    return r;
  });
  EXPECT_EQ(own.headers.get("x-request-id"), "h-1");

  auto odd = make_request("GET", "/v1/public/notifications/unsubscribe?t=secret", {{"x-request-id", "caf\xC3\xA9"}});
  auto span = request_span_fields(odd);
  EXPECT_EQ(span.request_id, "");
  EXPECT_EQ(span.path, "/v1/public/notifications/unsubscribe");
}

TEST(RequestId, PathMasking) {
  struct Case {
    const char* path;
    const char* masked;
  } cases[] = {
      {"/v1/share/AbC123", "/v1/share/{token}"},
      {"/v1/share/AbC123/", "/v1/share/{token}"},
      {"/v1/share/AbC123/files/42/content", "/v1/share/{token}/files/42/content"},
      {"/v1/share/", "/v1/share/{token}"},
      {"/v1/integration-requests/xyz/approve", "/v1/integration-requests/{token}/approve"},
      {"/v1/sharelinks/AbC123", "/v1/sharelinks/AbC123"},
      {"/V1/share/AbC123", "/V1/share/AbC123"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_request_path(c.path), c.masked);
}

}  // namespace
}  // namespace ruk::api
