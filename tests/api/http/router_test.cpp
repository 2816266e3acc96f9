// Requests through the whole router: matching, fallbacks, legacy paths, the organisation header,
// handler errors and the nested fake platform.
#include <gtest/gtest.h>

#include "router_fixture.hpp"
#include "ruk/api/http/cors.hpp"

namespace ruk::api {
namespace {

using testing::body_json;
using testing::body_text;
using testing::make_request;
using testing::route;

constexpr const char* kSpaces = "/v1/organisations/{organisation_id}/spaces";
constexpr const char* kFiles = "/v1/organisations/{organisation_id}/spaces/{space_id}/files";

class FakePlatform final : public HttpService {
 public:
  Response handle(Request request) const override {
    if (request.path() == "/outbox") return Response::json(200, R"({"fake":true})");
    return Response::json(404, R"({"fake_fallback":")" + std::string(request.path()) + "\"}");
  }
};

std::shared_ptr<Router> make_router(RouterHooks hooks = {}) {
  RouteRegistry registry;
  registry.add(std::vector<RouteGroup>{
      RouteGroup({route("GET", kSpaces, testing::echo_path_handler()),
      route("POST", kSpaces, testing::echo_path_handler())}),
      route("GET", kFiles, testing::echo_path_handler()),
      route("GET", "/v1/conflict",
            [](const AppState&, Request&) -> Result<Response, ApiError> {
              return fail(new_api_error(409, "conflict", "space already exists"));
            },
            {404, 422}),
      route("GET", "/v1/busy",
            [](const AppState&, Request&) -> Result<Response, ApiError> { return fail(service_unavailable_error()); }),
  });
  RouterSettings settings;
  settings.app_origin = "https://app.example";
  settings.web_view_origins = web_view_origins("ruk");
  return std::make_shared<Router>(testing::test_state(), std::move(registry), std::move(settings), std::move(hooks));
}

TEST(Router, UnknownPathIsRouteNotFoundWithRequestId) {
  auto router = make_router();
  auto response = router->handle(make_request("GET", "/v1/nothing/here"));
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(body_text(response), R"({"error":{"code":"not_found","message":"route not found"}})");
  EXPECT_EQ(response.headers.get("x-request-id")->size(), 36u);
}

TEST(Router, WrongMethodIsErrorBody405KeepingAllow) {
  auto router = make_router();
  auto response = router->handle(make_request("DELETE", "/v1/organisations/o1/spaces", {{"authorization", "Bearer t"}}));
  EXPECT_EQ(response.status, 405);
  EXPECT_EQ(body_text(response), R"({"error":{"code":"method_not_allowed","message":"Method Not Allowed"}})");
  EXPECT_EQ(response.headers.get("allow"), "GET,HEAD,POST");
}

TEST(Router, HeadIsServedByTheGetRouteWithoutBody) {
  auto router = make_router();
  auto response = router->handle(make_request("HEAD", "/v1/organisations/o1/spaces"));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(body_text(response), "");
}

TEST(Router, OrganisationHeaderFollowsThePath) {
  auto router = make_router();
  auto response = router->handle(make_request("GET", "/v1/organisations/o1/spaces", {{"ruk-organisation", "o2"}}));
  EXPECT_EQ(body_json(response).at("org"), "o1");
}

TEST(Router, LegacyPathReachesCurrentRouteWithDeprecationHeaders) {
  auto router = make_router();
  auto response = router->handle(make_request("GET", "/v1/organisations/o1/workspaces/s1/files?x=1"));
  ASSERT_EQ(response.status, 200);
  EXPECT_EQ(body_json(response).at("path"), "/v1/organisations/o1/spaces/s1/files");
  EXPECT_EQ(response.headers.get("deprecation"), "@1795478400");
  EXPECT_EQ(response.headers.get("sunset"), "Mon, 31 May 2027 00:00:00 GMT");
  EXPECT_EQ(response.headers.get("link"), R"(<../../spaces/s1/files>; rel="successor-version")");

  auto listing = router->handle(make_request("GET", "/v1/organisations/o1/workspaces"));
  EXPECT_EQ(listing.headers.get("link"), R"(<spaces>; rel="successor-version")");
}

TEST(Router, ParameterNamedLikeAnOldWordIsNotRewritten) {
  auto router = make_router();
  auto response = router->handle(make_request("GET", "/v1/organisations/o1/spaces/workspaces/files"));
  EXPECT_EQ(response.status, 200);
  EXPECT_FALSE(response.headers.contains("deprecation"));
}

TEST(Router, UndeclaredStatusIsAnswered500KeepingTheBody) {
  auto router = make_router();
  auto response = router->handle(make_request("GET", "/v1/conflict"));
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(body_text(response), R"({"error":{"code":"conflict","message":"space already exists"}})");
}

TEST(Router, UnavailableBecomes503WithRetryAfter) {
  auto router = make_router();
  auto response = router->handle(make_request("GET", "/v1/busy"));
  EXPECT_EQ(response.status, 503);
  EXPECT_EQ(response.headers.get("retry-after"), "2");
}

TEST(Router, StagesRunInTheirFixedOrder) {
  std::vector<std::string> seen;
  auto marker = [&seen](std::string name) {
    return Stage([&seen, name](Request& r, const Next& next) {
      seen.push_back(name);
      return next(r);
    });
  };
  RouterHooks hooks;
  hooks.scim_error_rewrite = marker("scim");
  hooks.app_token_auth = marker("app-token");
  hooks.api_key_auth = marker("api-key");
  hooks.via_space_scope = marker("via-space");
  RouteRegistry registry;
  registry.add(route("POST", kSpaces, [&](const AppState&, Request& r) -> Result<Response, ApiError> {
    seen.push_back("handler:" + std::string(r.headers.get("ruk-organisation").value_or("")));
    return Response::empty(204);
  }));
  Router router(testing::test_state(), std::move(registry), {"https://app.example", {}, {}}, std::move(hooks));

  EXPECT_EQ(router.handle(make_request("POST", "/v1/organisations/o1/workspaces", {{"authorization", "Bearer t"}})).status, 204);
  EXPECT_EQ(seen, (std::vector<std::string>{"scim", "app-token", "api-key", "via-space", "handler:o1"}));

  // The origin check stops a request before the credential stages see it.
  seen.clear();
  EXPECT_EQ(router.handle(make_request("POST", "/v1/organisations/o1/spaces", {{"cookie", "a=b"}})).status, 403);
  EXPECT_EQ(seen, (std::vector<std::string>{"scim"}));

  // The accepted-encoding check sits between the API-key stage and the via-space scope.
  seen.clear();
  auto refused = router.handle(make_request("POST", "/v1/organisations/o1/spaces",
                                            {{"authorization", "Bearer t"}, {"accept-encoding", "identity;q=0"}}));
  EXPECT_EQ(refused.status, 406);
  EXPECT_EQ(seen, (std::vector<std::string>{"scim", "app-token", "api-key"}));
}

TEST(Router, PathParametersArePercentDecoded) {
  std::string seen;
  RouteRegistry registry;
  registry.add(route("GET", "/v1/files/{name}", [&](const AppState&, Request& r) -> Result<Response, ApiError> {
    seen = std::string(*r.path_param("name"));
    return Response::empty(204);
  }));
  Router router(testing::test_state(), std::move(registry), {"https://app.example", {}, {}}, {});
  EXPECT_EQ(router.handle(make_request("GET", "/v1/files/a%20b%2Fc")).status, 204);
  EXPECT_EQ(seen, "a b/c");
  EXPECT_EQ(router.handle(make_request("GET", "/v1/files/caf\xC3\xA9")).status, 204);
  EXPECT_EQ(seen, "caf\xC3\xA9");
  // Not UTF-8, escaped or raw: both roads are refused alike.
  for (const char* path : {"/v1/files/%FF", "/v1/files/\xFF", "/v1/files/a\xC3", "/v1/files/%C3\xA9x\xE0\x80\x80"}) {
    auto bad = router.handle(make_request("GET", path));
    EXPECT_EQ(bad.status, 400) << path;
    auto error = body_json(bad).at("error");
    EXPECT_EQ(error.at("code"), "bad_request");
    EXPECT_TRUE(std::string(error.at("message").as_string()).starts_with("Invalid URL: "));
  }
}

TEST(Router, FakePlatformIsNestedWithItsOwnFallback) {
  RouterHooks hooks;
  hooks.fake_platform = std::make_shared<FakePlatform>();
  auto served = make_router(std::move(hooks));
  auto hit = served->handle(make_request("GET", "/v1/integrations/fake/outbox"));
  EXPECT_EQ(body_text(hit), R"({"fake":true})");
  auto miss = served->handle(make_request("GET", "/v1/integrations/fake/nope"));
  EXPECT_EQ(body_text(miss), R"({"fake_fallback":"/nope"})");

  auto plain = make_router();
  auto not_served = plain->handle(make_request("GET", "/v1/integrations/fake/nope"));
  EXPECT_EQ(body_text(not_served), R"({"error":{"code":"not_found","message":"route not found"}})");
}

}  // namespace
}  // namespace ruk::api
