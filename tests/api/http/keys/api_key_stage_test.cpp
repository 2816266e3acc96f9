#include "ruk/api/http/keys/api_key_stage.hpp"

#include <gtest/gtest.h>

#include "keys_fixture.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/core/events/actor_context.hpp"
#include "ruk/core/keys/api_key_format.hpp"

namespace ruk::api::keys {
namespace {

using ruk::keys::ApiScope;
using api::testing::body_json;
using api::testing::make_request;

constexpr const char* kEntries = "/v1/organisations/{organisation_id}/spaces/{space_id}/entries";

struct ApiKeyStageTest : ::testing::Test {
  testing::KeysWorld world;
  std::int64_t now_seconds = 120;
  std::optional<events::EventActorContext> seen_context;
  std::optional<std::string> seen_api_key_id;
  std::unique_ptr<Router> router;

  ApiKeyStageTest() {
    Handler whoami = [this](const AppState& s, Request& r) -> Result<Response, ApiError> {
      auto p = principal_from_request(r, s);
      if (!p) return fail(p.error());
      seen_context = events::current_actor_context();
      if (p->service_identity) seen_api_key_id = p->service_identity->api_key_id;
      return Response::json(200, "{\"id\":\"" + p->user.id + "\"}");
    };
    RouteRegistry registry;
    registry.add(std::vector<RouteGroup>{
        api::testing::route("GET", kEntries, whoami),
        api::testing::route("POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/folders", whoami),
        api::testing::route("GET", "/v1/api-key", whoami),
        api::testing::route("GET", "/v1/me", whoami),
        api::testing::route("GET", "/healthz", api::testing::echo_path_handler()),
        api::testing::route("GET", "/scim/v2/organisations/{organisation_id}/Users", whoami),
    });
    RouterHooks hooks;
    hooks.api_key_auth = api_key_stage(world.state, [this] { return now_seconds; });
    router = std::make_unique<Router>(world.state, std::move(registry),
                                      RouterSettings{"https://app.example", {}, {}}, std::move(hooks));
  }

  Response call(const std::string& method, const std::string& path, const std::string& key,
                std::optional<std::string> peer = std::nullopt) {
    Request r = make_request(method, path, {{"authorization", "Bearer " + key}});
    r.peer_address = std::move(peer);
    return router->handle(std::move(r));
  }
  static std::string message(Response& r) { return std::string(body_json(r).at("error").at("message").as_string()); }
};

TEST_F(ApiKeyStageTest, AValidKeyActsAsItsIdentityWithItsEventContext) {
  const auto si = world.identity();
  const std::string key = world.key_for(si, {ApiScope::files_write});
  auto ok = call("GET", "/v1/organisations/o1/spaces/s1/entries", key, "198.51.100.7:5000");
  ASSERT_EQ(ok.status, 200) << api::testing::body_text(ok);
  EXPECT_EQ(body_json(ok).at("id").as_string(), si.id);
  ASSERT_TRUE(seen_context.has_value());
  EXPECT_EQ(seen_context->actor_user_id, si.id);
  const std::string key_id(ruk::keys::check_api_key_text(key).id);
  EXPECT_EQ(seen_context->api_key_id, key_id);
  EXPECT_EQ(seen_api_key_id, key_id) << "a context built from the principal keeps the key";
  const auto stored = **world.key_stores->find_key_by_hash(key_id);
  EXPECT_EQ(stored.last_used_ip, "198.51.100.0/24");
  EXPECT_TRUE(stored.last_used_at.has_value());
}

// Guards against the key's recorded address trusting any x-forwarded-for: the configured proxy
// rule decides, as it does for sign-in.
TEST_F(ApiKeyStageTest, RecordedAddressFollowsTheTrustedProxySetting) {
  struct Case {
    net::TrustedProxies trusted;
    std::string recorded;
  };
  const Case cases[] = {
      {net::TrustedProxyNetworks{}, "198.51.100.0/24"},  // no proxy trusted: the peer counts
      {net::TrustedProxyHops{0}, "198.51.100.0/24"},
      {net::TrustedProxyHops{1}, "203.0.113.0/24"},
  };
  const auto si = world.identity();
  for (const Case& c : cases) {
    auto config = std::make_shared<ServerConfig>(world.state->config());
    config->trusted_proxies = c.trusted;
    world.state->core.config = config;
    const std::string key = world.key_for(si, {ApiScope::files_read});
    Request r = make_request("GET", "/v1/organisations/o1/spaces/s1/entries",
                             {{"authorization", "Bearer " + key}, {"x-forwarded-for", "203.0.113.9"}});
    r.peer_address = "198.51.100.7:5000";
    ASSERT_EQ(router->handle(std::move(r)).status, 200);
    const std::string key_id(ruk::keys::check_api_key_text(key).id);
    EXPECT_EQ((*world.key_stores->find_key_by_hash(key_id))->last_used_ip, c.recorded) << c.recorded;
  }
}

TEST_F(ApiKeyStageTest, RefusalsInTheirOrder) {
  const auto si = world.identity();
  const std::string key = world.key_for(si, {ApiScope::files_read});
  std::string typo = key;
  typo[30] = typo[30] == 'a' ? 'b' : 'a';
  struct Case {
    std::string method, path, key;
    std::uint16_t status;
    std::string message;
  };
  const Case cases[] = {
      {"GET", "/v1/me", typo, 403, "API keys can't use this endpoint"},
      {"GET", "/v1/nowhere", key, 403, "API keys can't use this endpoint"},
      {"GET", "/v1/organisations/o1/spaces/s1/entries", typo, 401, "this API key is malformed"},
      {"GET", "/v1/organisations/o1/spaces/s1/entries", ruk::keys::mint_api_key_text().text, 401,
       "this API key is not valid"},
      {"POST", "/v1/organisations/o1/spaces/s1/folders", key, 403, "this API key lacks the files:write scope"},
      {"GET", "/scim/v2/organisations/o1/Users", key, 403, "only SCIM tokens can use SCIM"},
  };
  for (const Case& c : cases) {
    auto r = call(c.method, c.path, c.key);
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(message(r), c.message) << c.path;
  }
  auto scope = call("POST", "/v1/organisations/o1/spaces/s1/folders", key);
  EXPECT_EQ(body_json(scope).at("error").at("details").at("required_scope").as_string(), "files:write");
  // A public route never looks at the key, even a broken one.
  EXPECT_EQ(call("GET", "/healthz", typo).status, 200);
  EXPECT_EQ(call("GET", "/v1/organisations/o1/spaces/s1/entries", "ruk_sk").status, 401);  // not a key: a session token
}

TEST_F(ApiKeyStageTest, DisabledIdentityAndTheLimit) {
  const auto si = world.identity();
  const std::string key = world.key_for(si, {ApiScope::records_read});
  world.state->core.config = [&] {
    auto c = std::make_shared<ServerConfig>(world.state->config());
    c->api_requests_per_minute = 2;
    return c;
  }();
  EXPECT_EQ(call("GET", "/v1/api-key", key).status, 200);
  // Refused for its scope, yet counted.
  EXPECT_EQ(call("GET", "/v1/organisations/o1/spaces/s1/entries", key).status, 403);
  now_seconds = 150;
  auto limited = call("GET", "/v1/api-key", key);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.headers.get("retry-after"), "30");
  now_seconds = 180;
  EXPECT_EQ(call("GET", "/v1/api-key", key).status, 200);

  ASSERT_TRUE(ruk::keys::update_service_identity(*world.key_stores, "admin", "o1", si.id,
                                                 {std::nullopt, std::nullopt, store::ServiceIdentityStatus::kDisabled}));
  auto disabled = call("GET", "/v1/api-key", key);
  EXPECT_EQ(disabled.status, 401);
  EXPECT_EQ(message(disabled), "this API key's service identity is disabled");
}

TEST_F(ApiKeyStageTest, ScimTokensReachOnlyScim) {
  store::ServiceIdentityRecord scim;
  scim.organisation_id = "o1";
  scim.id = "scim";
  ASSERT_TRUE(world.key_stores->create_service_identity(scim, {}).has_value());
  auto minted = ruk::keys::mint_api_key(scim, {"scim", std::nullopt, {"scim"}, std::nullopt, std::nullopt}, ruk::now());
  const store::ApiKeyRecord record = minted.record;
  ASSERT_TRUE(world.key_stores->put_key(std::span(&record, 1), {}).has_value());
  EXPECT_EQ(call("GET", "/scim/v2/organisations/o1/Users", minted.text).status, 200);
  auto other = call("GET", "/v1/api-key", minted.text);
  EXPECT_EQ(other.status, 403);
  EXPECT_EQ(message(other), "SCIM tokens can only use SCIM");
}

}  // namespace
}  // namespace ruk::api::keys

#include "ruk/core/store/sqlite/database.hpp"
#include "ruk/core/store/sqlite/sqlite_bundle.hpp"
#include "ruk/base/manual_clock.hpp"
#include "temp_dir.hpp"

namespace ruk::api::keys {
namespace {

// The Local organisation keeps no service identities (the SQLite store's stub): no key is valid.
TEST(ApiKeyStageLocal, EveryKeyIsRefusedAsNotValid) {
  store::testing::TempDir dir;
  auto conn = store::sqlite::open_local_database(dir.path() / store::sqlite::kDatabaseFileName);
  ASSERT_TRUE(conn.has_value());
  auto sqlite = std::make_shared<store::sqlite::SqliteStore>(std::move(*conn), std::make_shared<ManualClock>());
  testing::KeysWorld world;
  world.state->core.stores.service_identity_store = sqlite->stores().service_identity_store;
  RouteRegistry registry;
  registry.add(api::testing::route("GET", "/v1/api-key", api::testing::echo_path_handler()));
  RouterHooks hooks;
  hooks.api_key_auth = api_key_stage(world.state);
  Router router(world.state, std::move(registry), RouterSettings{"https://app.example", {}, {}},
                std::move(hooks));
  const std::string key = ruk::keys::mint_api_key_text().text;
  auto r = router.handle(make_request("GET", "/v1/api-key", {{"authorization", "Bearer " + key}}));
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(body_json(r).at("error").at("message").as_string(), "this API key is not valid");
}

}  // namespace
}  // namespace ruk::api::keys
