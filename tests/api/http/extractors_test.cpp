// Body and query extractors: content types, limits, syntax, strict conversion, aliases; and a
// table of malformed inputs that must each get an ErrorBody, never reach a handler or crash.
#include <gtest/gtest.h>

#include <array>

#include "router_fixture.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/api/http/query.hpp"

namespace ruk::api {
namespace {

using testing::make_request;

struct Participants {
  static constexpr std::string_view kTypeName = "struct Participants";
  static constexpr std::array<std::string_view, 2> kFields{"participants", "workspace_id"};
  std::vector<std::string> participants;
  std::optional<std::string> workspace_id;

  static Result<Participants, std::string> from_json(const boost::json::value& v) {
    auto reader = ObjectReader::open(v, kTypeName, kFields);
    if (!reader) return fail(reader.error());
    Participants out;
    auto list = reader->required_string_list("participants");
    if (!list) return fail(list.error());
    out.participants = std::move(*list);
    auto ws = reader->optional_string("workspace_id");
    if (!ws) return fail(ws.error());
    out.workspace_id = std::move(*ws);
    return out;
  }
};

Request json_request(std::string body, std::string content_type = "application/json") {
  return make_request("POST", "/v1/x", {{"content-type", content_type}}, std::move(body));
}

TEST(JsonBody, ReadsAliasesAndJsonMediaTypes) {
  for (const char* ct : {"application/json", "application/json; charset=utf-8", "application/problem+json", "Application/JSON"}) {
    auto request = json_request(R"({"participants":["a"],"space_id":"s1"})", ct);
    auto body = json_body<Participants>(request);
    ASSERT_TRUE(body) << ct << ": " << body.error().message;
    EXPECT_EQ(body->workspace_id, "s1");
  }
}

TEST(JsonBody, MalformedBodiesGetTheirErrorBody) {
  struct Case {
    std::string body;
    std::string content_type;
    std::uint16_t status;
    std::string message_start;
  } cases[] = {
      {R"({"participants":["a"]})", "text/plain", 415, "Expected request with `Content-Type: application/json`"},
      {R"({"participants":["a"]})", "", 415, "Expected request with `Content-Type: application/json`"},
      {R"({"participants":["a"]})", "application/x-www-form-urlencoded", 415, "Expected request"},
      {"{", "application/json", 400, "Failed to parse the request body as JSON: "},
      {"", "application/json", 400, "Failed to parse the request body as JSON: "},
      {"[1,2", "application/json", 400, "Failed to parse the request body as JSON: "},
      {"\xFF\xFE", "application/json", 400, "Failed to parse the request body as JSON: "},
      {std::string(200, '[') + std::string(200, ']'), "application/json", 400, "Failed to parse the request body as JSON: "},
      {R"({"participants":3})", "application/json", 422, "Failed to deserialize the JSON body into the target type: invalid type: integer `3`"},
      {R"({"participants":["a"],"colour":"red"})", "application/json", 422, "Failed to deserialize the JSON body into the target type: unknown field `colour`"},
      {R"({"participants":["a"],"participants":["b"]})", "application/json", 422, "Failed to deserialize the JSON body into the target type: duplicate field `participants`"},
      {R"({})", "application/json", 422, "Failed to deserialize the JSON body into the target type: missing field `participants`"},
      {R"([])", "application/json", 422, "Failed to deserialize the JSON body into the target type: invalid type: sequence"},
      {R"({"participants":[1]})", "application/json", 422, "Failed to deserialize the JSON body into the target type: invalid type: integer `1`"},
      {R"({"participants":null})", "application/json", 422, "Failed to deserialize the JSON body into the target type: invalid type: null"},
  };
  for (auto& c : cases) {
    Request request = c.content_type.empty() ? make_request("POST", "/v1/x", {}, c.body) : json_request(c.body, c.content_type);
    auto body = json_body<Participants>(request);
    ASSERT_FALSE(body) << c.body;
    EXPECT_EQ(body.error().status, c.status) << c.body;
    EXPECT_EQ(body.error().code, "invalid_body");
    EXPECT_TRUE(body.error().message.starts_with(c.message_start)) << c.body << " -> " << body.error().message;
  }
}

TEST(JsonBody, OverTheLimitIs413) {
  auto request = json_request(std::string(3 * 1024 * 1024, ' '));
  auto body = json_body<Participants>(request);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().status, 413);
  EXPECT_EQ(body.error().message, "Failed to buffer the request body: length limit exceeded");
}

TEST(JsonBody, ThroughTheRouterNeverReachesTheHandler) {
  bool reached = false;
  RouteRegistry registry;
  registry.add(testing::route("POST", "/v1/things", [&](const AppState&, Request& r) -> Result<Response, ApiError> {
    auto body = json_body<Participants>(r);
    if (!body) return fail(body.error());
    reached = true;
    return Response::empty(204);
  }));
  Router router(testing::test_state(), std::move(registry), {"https://app.example", {}, {}}, {});
  auto response = router.handle(make_request("POST", "/v1/things",
                                             {{"authorization", "Bearer t"}, {"content-type", "application/json"}}, "{oops"));
  EXPECT_EQ(response.status, 400);
  EXPECT_FALSE(reached);
  auto parsed = testing::body_json(response);
  EXPECT_EQ(parsed.at("error").at("code"), "invalid_body");
}

TEST(Query, ReadsWithAliasesAndRefusesBadValues) {
  static constexpr std::array<std::string_view, 3> kFields{"workspace_id", "limit", "disposition"};
  auto request = make_request("GET", "/v1/x?space_id=s%201&limit=5");
  auto reader = QueryReader::from_request(request, kFields);
  EXPECT_EQ(request.target, "/v1/x?workspace_id=s+1&limit=5");
  EXPECT_EQ(*reader.optional_string("workspace_id"), "s 1");
  EXPECT_EQ(*reader.optional_u32("limit"), 5u);

  struct Case {
    const char* query;
    const char* message;
  } cases[] = {
      {"limit=abc", "Failed to deserialize query string: limit: invalid digit found in string"},
      {"limit=-1", "Failed to deserialize query string: limit: invalid digit found in string"},
      {"limit=99999999999", "Failed to deserialize query string: limit: number too large to fit in target type"},
      {"limit=1&limit=2", "Failed to deserialize query string: duplicate field `limit`"},
      {"disposition=download", "Failed to deserialize query string: disposition: unknown variant `download`, expected `attachment` or `inline`"},
  };
  static constexpr std::array<std::string_view, 2> kDispositions{"attachment", "inline"};
  for (const auto& c : cases) {
    auto r = QueryReader::from_text(c.query);
    auto limit = r.optional_u32("limit");
    auto disposition = r.optional_enum("disposition", kDispositions);
    const ApiError& error = !limit ? limit.error() : disposition.error();
    ASSERT_TRUE(!limit || !disposition) << c.query;
    EXPECT_EQ(error.status, 400);
    EXPECT_EQ(error.code, "invalid_query");
    EXPECT_EQ(error.message, c.message);
  }
  EXPECT_EQ(*QueryReader::from_text("disposition=inline&other=1").optional_enum("disposition", kDispositions), "inline");
}

}  // namespace
}  // namespace ruk::api
