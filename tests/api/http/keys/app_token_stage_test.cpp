#include "ruk/api/http/keys/app_token_stage.hpp"

#include <gtest/gtest.h>

#include "keys_fixture.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/core/events/actor_context.hpp"
#include "ruk/core/vault/sealed_box.hpp"

namespace ruk::api::keys {
namespace {

using api::testing::body_json;
using api::testing::make_request;

constexpr const char* kSpace = "/v1/organisations/{organisation_id}/spaces/{space_id}";

struct AppTokenStageTest : ::testing::Test {
  testing::KeysWorld world;
  std::shared_ptr<const vault::AesGcmKey> cipher =
      std::make_shared<const vault::AesGcmKey>(*vault::AesGcmKey::from_bytes(std::string(32, 't')));
  std::int64_t now_seconds = 1'700'000'080;
  std::optional<events::EventActorContext> seen_context;
  std::shared_ptr<const AppPrincipal> seen_app;
  std::unique_ptr<Router> router;
  store::ServiceIdentityRecord si = world.identity();

  AppTokenStageTest() {
    world.state->core.token_cipher = cipher;
    Handler handler = [this](const AppState& s, Request& r) -> Result<Response, ApiError> {
      auto p = principal_from_request(r, s);
      if (!p) return fail(p.error());
      seen_context = events::current_actor_context();
      seen_app = r.ext.app_principal;
      return Response::json(200, "{}");
    };
    RouteRegistry registry;
    const std::string s = kSpace;
    registry.add(std::vector<RouteGroup>{
        api::testing::route("GET", s + "/files/{file_id}", handler),
        api::testing::route("PUT", s + "/files/{file_id}/content", handler),
        api::testing::route("GET", s + "/collections", handler),
        api::testing::route("POST", s + "/collections/{name}/records", handler),
        api::testing::route("GET", s + "/apps/{app_id}/instances/{instance_id}", handler),
        api::testing::route("GET", "/v1/me", handler),
    });
    RouterHooks hooks;
    const auto frozen = std::chrono::steady_clock::now();
    hooks.app_token_auth =
        app_token_stage(world.state, {[this] { return now_seconds; }, {}, [frozen] { return frozen; }});
    router = std::make_unique<Router>(world.state, std::move(registry),
                                      RouterSettings{"https://app.example", {}, {}}, std::move(hooks));
  }

  std::string token(std::string access = "write", std::int64_t expires = 1'700'000'100) {
    const std::string claims = R"({"organisation_id":"o1","workspace_id":"s1","app_id":"a1","instance_id":"i1",)"
                               R"("owner":{"type":"workspace"},"principal_type":"service_identity","principal_id":")" +
                               si.id + R"(","api_key_id":"KEY000000001","access":")" + access +
                               R"(","collections":[{"name":"tasks","access":"write"}]})";
    const std::string doc = R"({"claims":)" + claims + R"(,"expires_at":)" + std::to_string(expires) + "}";
    return "ruk_at_" + *vault::seal_secret(*cipher, doc, "ruk app token");
  }
  Response call(const std::string& method, const std::string& path, const std::string& bearer) {
    return router->handle(make_request(method, path, {{"authorization", "Bearer " + bearer}}));
  }
  static std::string message(Response& r) { return std::string(body_json(r).at("error").at("message").as_string()); }
};

TEST_F(AppTokenStageTest, ATokenActsAsItsPrincipalWithTheAppsEventContext) {
  auto ok = call("GET", "/v1/organisations/o1/spaces/s1/files/f1", token("read"));
  ASSERT_EQ(ok.status, 200) << api::testing::body_text(ok);
  ASSERT_TRUE(seen_context.has_value());
  EXPECT_EQ(seen_context->actor_user_id, si.id);
  EXPECT_EQ(seen_context->api_key_id, "KEY000000001");
  EXPECT_EQ(seen_context->app_instance_id, "i1");
  ASSERT_NE(seen_app, nullptr);
  EXPECT_EQ(seen_app->claims.instance_id, "i1");
  ASSERT_EQ(seen_app->claims.collections.size(), 1U);
  EXPECT_EQ(seen_app->claims.collections[0].name, "tasks");
}

TEST_F(AppTokenStageTest, Refusals) {
  struct Case {
    std::string method, path, bearer;
    std::uint16_t status;
    std::string message;
  };
  const Case cases[] = {
      {"GET", "/v1/me", "ruk_at_garbage", 401, "a valid session is required"},
      {"GET", "/v1/organisations/o1/spaces/s1/files/f1", token("read", now_seconds), 401, "a valid session is required"},
      {"GET", "/v1/nowhere", token(), 403, "app tokens can't use this endpoint"},
      {"GET", "/v1/me", token(), 403, "app tokens can't use this endpoint"},
      {"GET", "/v1/organisations/o1/spaces/s1/collections", token(), 403, "app tokens can't use this endpoint"},
      {"PUT", "/v1/organisations/o1/spaces/s1/files/f1/content", token("read"), 403, "this app has read access only"},
      {"GET", "/v1/organisations/o1/spaces/s2/files/f1", token(), 404, "space not found"},
      {"GET", "/v1/organisations/o1/spaces/s1/apps/a1/instances/i2", token(), 403,
       "an app token reads only its own instance"},
  };
  for (const Case& c : cases) {
    auto r = call(c.method, c.path, c.bearer);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(message(r), c.message) << c.path;
  }
}

TEST_F(AppTokenStageTest, OtherCredentialsPassThrough) {
  auto r = router->handle(make_request("GET", "/v1/organisations/o1/spaces/s1/files/f1"));
  EXPECT_EQ(r.status, 401);  // the principal extractor's own refusal: no credential at all
  EXPECT_FALSE(seen_app);
}

TEST_F(AppTokenStageTest, CollectionBucketsAndTheMinuteLimit) {
  const std::string t = token();
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(call("POST", "/v1/organisations/o1/spaces/s1/collections/tasks/records", t).status, 200) << i;
  }
  auto limited = call("POST", "/v1/organisations/o1/spaces/s1/collections/tasks/records", t);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.headers.get("retry-after"), "1");
  EXPECT_EQ(message(limited), "this app instance made too many requests; retry after the time in Retry-After");

  auto config = std::make_shared<ServerConfig>(world.state->config());
  config->api_requests_per_minute = 21;
  world.state->core.config = config;
  auto minute = call("GET", "/v1/organisations/o1/spaces/s1/files/f1", t);
  EXPECT_EQ(minute.status, 429);
  EXPECT_EQ(minute.headers.get("retry-after"), "20");  // 40 seconds into the minute
}

TEST_F(AppTokenStageTest, DisabledIdentityIsRefused) {
  ASSERT_TRUE(ruk::keys::update_service_identity(*world.key_stores, "admin", "o1", si.id,
                                                 {std::nullopt, std::nullopt, store::ServiceIdentityStatus::kDisabled}));
  auto r = call("GET", "/v1/organisations/o1/spaces/s1/files/f1", token());
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(body_json(r).at("error").at("code").as_string(), "service_identity_disabled");
}

}  // namespace
}  // namespace ruk::api::keys
