// Declaring routes once: the router and the API document fill in one registration step, response
// lists apply by status, and groups at one template share a router entry and a path item.
#include <gtest/gtest.h>

#include "ruk/api/http/route_table.hpp"
#include "ruk/api/openapi/responses.hpp"
#include "router_fixture.hpp"

namespace ruk::api {
namespace {

using openapi::apply_responses;
using openapi::bare_answer;
using openapi::count_schema;
using openapi::Document;
using openapi::error_answer;
using openapi::json_answer;
using openapi::Method;
using openapi::nullable_string_schema;
using openapi::Operation;
using openapi::ParameterLocation;
using openapi::PathItem;
using openapi::reference_text;
using openapi::Responses;
using openapi::responses_of;
using openapi::schema_ref;
using openapi::standard_401;
using openapi::standard_500;
using openapi::standard_503;

Handler answering(std::uint16_t status) {
  return [status](const AppState&, Request&) -> Result<Response, ApiError> { return Response::empty(status); };
}

Route me_route(std::string method, std::string id, std::uint16_t status) {
  return declare(std::move(method), "/v1/me")
      .id(std::move(id))
      .tag("auth")
      .summary("A summary.")
      .responses({standard_503(), bare_answer(status, "Done"), standard_401(), standard_500()})
      .handled_by(answering(status));
}

// A later entry under a status already listed replaces the earlier one; the map is in status order.
TEST(ResponseLists, ApplyByStatusTheLaterEntryWinning) {
  Responses responses = responses_of({standard_503(), bare_answer(202, "a"), error_answer(403, "b"),
                                      error_answer(409, "c"), error_answer(422, "d"), error_answer(429, "e"),
                                      error_answer(503, "own"), standard_500()});
  std::vector<std::string> order;
  for (const auto& [status, _] : responses) order.push_back(status);
  EXPECT_EQ(order, (std::vector<std::string>{"202", "403", "409", "422", "429", "500", "503"}));
  EXPECT_EQ(responses.at("503").description, "own");
  EXPECT_TRUE(responses.at("202").content.empty());
  EXPECT_EQ(reference_text(responses.at("403").content.at("application/json")), "#/components/schemas/ErrorBody");

  // Applying a list onto responses already held replaces them status by status.
  apply_responses(responses, {bare_answer(202, "again")});
  EXPECT_EQ(responses.at("202").description, "again");
  EXPECT_EQ(responses.size(), 7u);
}

TEST(RouteDeclaration, FillsTheOperation) {
  Route route = declare("GET", "/v1/public/organisations/{slug}/login")
                    .id("getPublicLoginConfig")
                    .tag("auth")
                    .open()
                    .summary("What the organisation's login page shows. Contains no secrets.")
                    .path_param("slug", "Organisation slug")
                    .query("limit", count_schema(), "1-100, default 25.")
                    .header("If-Match", nullable_string_schema())
                    .json_body("SignupRequest")
                    .brings({"Locale", "Locale"})
                    .responses({standard_503(), json_answer(200, "ok", "PublicLoginConfig"), error_answer(404, "none"),
                                error_answer(503, "own"), standard_500()})
                    .handled_by(answering(200));
  const Operation& op = route.meta.operation;
  EXPECT_EQ(route.meta.operation_id(), "getPublicLoginConfig");
  EXPECT_TRUE(op.is_open());
  ASSERT_EQ(op.security->size(), 1u);
  EXPECT_TRUE(op.security->front().empty());
  ASSERT_EQ(op.parameters.size(), 3u);
  EXPECT_EQ(op.parameters[0].name, "slug");
  EXPECT_EQ(op.parameters[0].location, ParameterLocation::kPath);
  EXPECT_TRUE(op.parameters[0].required);
  EXPECT_EQ(op.parameters[0].description, "Organisation slug");
  EXPECT_EQ(op.parameters[1].location, ParameterLocation::kQuery);
  EXPECT_FALSE(op.parameters[1].required);
  EXPECT_EQ(op.parameters[1].schema, count_schema());
  EXPECT_EQ(op.parameters[2].location, ParameterLocation::kHeader);
  ASSERT_TRUE(op.request_body);
  EXPECT_TRUE(op.request_body->required);
  EXPECT_EQ(op.request_body->content.at("application/json"), schema_ref("SignupRequest"));
  EXPECT_EQ(route.meta.schemas, (std::vector<std::string>{"SignupRequest", "Locale", "Locale"}));
  EXPECT_EQ(route.meta.error_statuses, (std::vector<std::uint16_t>{404, 500, 503}));
  // A route that declares no security list of its own is not open.
  EXPECT_FALSE(me_route("GET", "getMe", 200).meta.operation.is_open());
}

// Two methods at one template are one router entry and one path item, registered in one step;
// the schemas they bring are held once.
TEST(RouteRegistry, AGroupIsOneEntryAndOnePathItem) {
  RouteRegistry registry;
  Route patch = me_route("PATCH", "updateMe", 201);
  patch.meta.schemas = {"UpdateMe", "Locale"};
  Route get = me_route("GET", "getMe", 200);
  get.meta.schemas = {"Locale"};
  registry.add(RouteGroup({get, patch}));
  const auto& item = registry.document().paths.at("/v1/me");
  EXPECT_EQ(item.size(), 2u);
  EXPECT_EQ(item.at(Method::kGet)->operation_id, "getMe");
  EXPECT_EQ(item.at(Method::kPatch)->operation_id, "updateMe");
  EXPECT_EQ(registry.document().component_schemas, (std::set<std::string>{"Locale", "UpdateMe"}));

  Router router(testing::test_state(), std::move(registry), {"https://app.example", {}, {}}, {});
  auto headers = Headers{{"authorization", "Bearer t"}};
  EXPECT_EQ(router.handle(testing::make_request("GET", "/v1/me", headers)).status, 200);
  EXPECT_EQ(router.handle(testing::make_request("PATCH", "/v1/me", headers)).status, 201);
  // GET also answers HEAD; an unbound method is the router's 405 with an ErrorBody.
  EXPECT_EQ(router.handle(testing::make_request("HEAD", "/v1/me", headers)).status, 200);
  auto refused = router.handle(testing::make_request("DELETE", "/v1/me", headers));
  EXPECT_EQ(refused.status, 405);
  EXPECT_EQ(refused.headers.get("allow"), "GET,HEAD,PATCH");
  EXPECT_EQ(testing::body_json(refused).at("error").at("code").as_string(), "method_not_allowed");
}

// A later group at a template already registered joins its router entry and fills the empty
// method slots of its path item; an occupied slot keeps the first operation.
TEST(RouteRegistry, ALaterGroupAtTheSameTemplateJoins) {
  RouteRegistry registry;
  registry.add(me_route("GET", "getMe", 200));
  registry.add(me_route("DELETE", "removeMe", 204));
  EXPECT_EQ(registry.document().paths.at("/v1/me").size(), 2u);
  EXPECT_EQ(registry.routes().size(), 2u);

  Document document;
  PathItem first;
  first.at(Method::kGet) = me_route("GET", "first", 200).meta.operation;
  document.add_path_item("/v1/me", first);
  PathItem second;
  second.at(Method::kGet) = me_route("GET", "second", 200).meta.operation;
  second.at(Method::kPost) = me_route("POST", "third", 200).meta.operation;
  document.add_path_item("/v1/me", second);
  EXPECT_EQ(document.paths.at("/v1/me").at(Method::kGet)->operation_id, "first");
  EXPECT_EQ(document.paths.at("/v1/me").at(Method::kPost)->operation_id, "third");
}

TEST(RouteRegistry, MergeJoinsRoutesPathsAndSchemas) {
  RouteRegistry main;
  main.add(me_route("GET", "getMe", 200));
  RouteRegistry other;
  Route post = me_route("POST", "postMe", 201);
  post.meta.schemas = {"Other"};
  other.add(post);
  main.merge(std::move(other));
  EXPECT_EQ(main.routes().size(), 2u);
  EXPECT_EQ(main.document().paths.at("/v1/me").size(), 2u);
  EXPECT_TRUE(main.document().component_schemas.contains("Other"));
  EXPECT_NE(main.document().find_operation("postMe"), nullptr);
  EXPECT_EQ(main.document().operation_count(), 2u);
}

// A method bound twice at one template stops the start.
TEST(RouteRegistryDeathTest, AMethodBoundTwiceEndsTheProgram) {
  EXPECT_DEATH(
      {
        RouteRegistry registry;
        registry.add(me_route("GET", "getMe", 200));
        registry.add(me_route("GET", "getMeAgain", 200));
      },
      "");
  EXPECT_DEATH((void)RouteGroup({me_route("GET", "a", 200), me_route("GET", "b", 200)}), "");
}

TEST(RouteTemplates, SplitIntoSegmentsWithWildcards) {
  auto segments = split_path("/v1/public/slugs/{slug}");
  ASSERT_EQ(segments.size(), 5u);
  EXPECT_EQ(segments[0], "");
  EXPECT_EQ(segments[3], "slugs");
  EXPECT_EQ(route_param_name(segments[4]), "slug");
}

}  // namespace
}  // namespace ruk::api
