// The request principal (bearer parsing, credential kinds, the organisation header check, the
// store retry rule), the organisation guards and the API-key stage through the router.
#include <gtest/gtest.h>

#include "router_fixture.hpp"
#include "ruk/api/http/api_key_layer.hpp"
#include "ruk/api/http/auth_services.hpp"
#include "ruk/api/http/guards.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/store_errors.hpp"
#include "ruk/core/events/actor_context.hpp"

namespace ruk::api {
namespace {

using testing::make_request;

Principal person(std::string org, std::string user, store::Role role = store::Role::kMember, bool platform_admin = false) {
  Principal p;
  p.user.id = std::move(user);
  p.user.organisation_id = org;
  p.user.role = role;
  p.user.platform_admin = platform_admin;
  p.organisation.id = std::move(org);
  return p;
}

Principal service_identity(std::string org, std::string id) {
  Principal p = person(std::move(org), std::move(id));
  p.service_identity = ServiceIdentityDetails{"key1", std::nullopt, std::nullopt};
  return p;
}

// Sessions as the sign-in area resolves them: one known token per principal.
class KnownSessions final : public SessionResolver {
 public:
  std::map<std::string, Principal> sessions;
  std::vector<std::string> asked;
  Result<Principal, ApiError> session_from_token(const AppState&, std::string_view token) override {
    asked.emplace_back(token);
    auto it = sessions.find(std::string(token));
    if (it == sessions.end()) return fail(unauthenticated_error());
    return it->second;
  }
};

TEST(Principal, BearerTokens) {
  struct Case {
    std::optional<const char*> header;
    std::optional<std::string> token;
  } cases[] = {
      {"Bearer abc", "abc"},        {"Bearer   abc  ", "abc"}, {"bearer abc", std::nullopt},
      {"Bearer    ", std::nullopt}, {"Basic abc", std::nullopt}, {"Bearer", std::nullopt},
      {"Bearer caf\xC3\xA9", std::nullopt}, {std::nullopt, std::nullopt}, {"Bearer ruk_sk_", "ruk_sk_"},
  };
  for (const auto& c : cases) {
    Headers h;
    if (c.header) h.add("authorization", *c.header);
    EXPECT_EQ(bearer_token_from_headers(h), c.token) << c.header.value_or("(none)");
  }
  EXPECT_EQ(session_token_from_request(Headers{{"authorization", "Bearer a.b.c"}, {"cookie", "ruk_session=s"}}, false),
            std::nullopt);
  EXPECT_EQ(session_token_from_request(Headers{{"authorization", "bearer x"}, {"cookie", "ruk_session=s"}}, false), "s");
}

class PrincipalFixture : public ::testing::Test {
 protected:
  PrincipalFixture() : state(testing::test_state()), sessions(std::make_shared<KnownSessions>()) {
    state->core.sessions = sessions;
    sessions->sessions["s-o1"] = person("o1", "u1");
    sessions->sessions["s-admin"] = person("o1", "root", store::Role::kMember, true);
  }
  std::shared_ptr<AppState> state;
  std::shared_ptr<KnownSessions> sessions;
};

TEST_F(PrincipalFixture, CredentialKinds) {
  auto with_key = make_request("GET", "/v1/x", {{"authorization", "Bearer ruk_sk_abc"}});
  EXPECT_EQ(principal_from_request(with_key, *state).error().status, 401);
  with_key.ext.key_principal = std::make_shared<Principal>(service_identity("o1", "si1"));
  EXPECT_EQ(principal_from_request(with_key, *state)->user.id, "si1");

  // The app-token prefix wins over the dot of a signed token.
  auto app = make_request("GET", "/v1/x", {{"authorization", "Bearer ruk_at_x.y"}});
  EXPECT_EQ(principal_from_request(app, *state).error().code, "unauthenticated");
  auto app_principal = std::make_shared<AppPrincipal>();
  app_principal->principal = person("o1", "u7");
  app.ext.app_principal = app_principal;
  EXPECT_EQ(principal_from_request(app, *state)->user.id, "u7");

  // A signed token while the API audience is unset is a 401, never a 500.
  auto signed_token = make_request("GET", "/v1/x", {{"authorization", "Bearer a.b.c"}});
  auto refused = principal_from_request(signed_token, *state);
  EXPECT_EQ(refused.error().status, 401);
  EXPECT_EQ(refused.error().message, "a valid session is required");

  EXPECT_EQ(principal_from_request(make_request("GET", "/v1/x"), *state).error().status, 401);
  EXPECT_EQ(principal_from_request(make_request("GET", "/v1/x", {{"authorization", "Bearer s-o1"}}), *state)->user.id, "u1");
  EXPECT_EQ(principal_from_request(make_request("GET", "/v1/x", {{"cookie", "ruk_session=s-o1"}}), *state)->user.id, "u1");
}

TEST_F(PrincipalFixture, OrganisationHeaderMustMatchOffOrganisationRoutes) {
  auto foreign = make_request("GET", "/v1/x", {{"authorization", "Bearer s-o1"}, {"ruk-organisation", "o2"}});
  EXPECT_EQ(principal_from_request(foreign, *state).error().status, 401);

  Route org_route = testing::route("GET", "/v1/organisations/{organisation_id}/users", testing::echo_path_handler());
  foreign.ext.route = &org_route;
  EXPECT_TRUE(principal_from_request(foreign, *state));

  auto admin = make_request("GET", "/v1/x", {{"authorization", "Bearer s-admin"}, {"ruk-organisation", "o2"}});
  EXPECT_TRUE(principal_from_request(admin, *state));
  auto blank = make_request("GET", "/v1/x", {{"authorization", "Bearer s-o1"}, {"ruk-organisation", "   "}});
  EXPECT_TRUE(principal_from_request(blank, *state));
}

TEST(Principal, StoreRetryRule) {
  using namespace std::chrono_literals;
  int calls = 0;
  const auto started = std::chrono::steady_clock::now();
  auto flaky = read_with_store_retry([&]() -> store::StoreResult<int> {
    if (++calls < 3) return fail(store::StoreError::transient("database is locked"));
    return 5;
  });
  EXPECT_EQ(*flaky, 5);
  EXPECT_EQ(calls, 3);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 500ms);

  calls = 0;
  auto hard = read_with_store_retry([&]() -> store::StoreResult<int> {
    ++calls;
    return fail(store::StoreError::backend("disk I/O error"));
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(api_error_from_store_error(hard.error()), internal_error());
  EXPECT_EQ(api_error_from_store_error(store::StoreError::conflict("space name")).message, "space name already exists");
  EXPECT_EQ(api_error_from_store_error(store::StoreError::transient("busy")).status, 503);
}

TEST(Guards, Table) {
  struct Case {
    Principal principal;
    const char* path_org;
    std::optional<std::uint16_t> path_error;
    std::optional<std::string> admin_error;
  } cases[] = {
      {person("A", "p", store::Role::kMember, true), "B", std::nullopt, std::nullopt},
      {service_identity("A", "s"), "A", std::nullopt, "service identities can't manage the organisation"},
      {service_identity("A", "s"), "B", 404, "organisation not found"},
      {person("A", "m"), "B", 404, "organisation not found"},
      {person("A", "m"), "A", std::nullopt, "this requires the admin or owner role"},
      {person("A", "a", store::Role::kAdmin), "A", std::nullopt, std::nullopt},
      {person("A", "o", store::Role::kOwner), "A", std::nullopt, std::nullopt},
      {person("org", "o", store::Role::kOwner), "ORG", 404, "organisation not found"},
  };
  for (const auto& c : cases) {
    auto path = require_path_organisation(c.principal, c.path_org);
    EXPECT_EQ(path ? std::nullopt : std::optional<std::uint16_t>(path.error().status), c.path_error) << c.principal.user.id;
    auto admin = require_organisation_admin(c.principal, c.path_org);
    EXPECT_EQ(admin ? std::nullopt : std::optional<std::string>(admin.error().message), c.admin_error) << c.principal.user.id;
  }
}

class FixedKeys final : public ApiKeyAuthenticator {
 public:
  int calls = 0;
  Result<AuthenticatedApiKey, ApiError> authenticate_api_key(const AppState&, std::string_view key) override {
    ++calls;
    if (key == "ruk_sk_files") return AuthenticatedApiKey{service_identity("o1", "si1"), {ApiScope::files_read}, false, "k1"};
    if (key == "ruk_sk_scim") return AuthenticatedApiKey{service_identity("o1", "scim"), {}, true, "k2"};
    return fail(new_api_error(401, "unauthenticated", "this API key is not valid"));
  }
};

TEST(ApiKeyStage, ThroughTheRouter) {
  auto state = testing::test_state();
  auto keys = std::make_shared<FixedKeys>();
  const std::string entries = "/v1/organisations/{organisation_id}/spaces/{space_id}/entries";
  std::optional<std::string> actor;
  RouteRegistry registry;
  registry.add({
      testing::route("GET", entries, [&](const AppState& s, Request& r) -> Result<Response, ApiError> {
        auto p = principal_from_request(r, s);
        if (!p) return fail(p.error());
        if (auto ctx = events::current_actor_context()) actor = ctx->actor_user_id;
        return Response::json(200, "{\"id\":\"" + p->user.id + "\"}");
      }),
      testing::route("POST", "/v1/organisations/{organisation_id}/spaces/{space_id}/folders", testing::echo_path_handler()),
      testing::route("GET", "/v1/me", testing::echo_path_handler()),
      testing::route("GET", "/healthz", testing::echo_path_handler()),
      testing::route("GET", "/scim/v2/organisations/{organisation_id}/Users", testing::echo_path_handler()),
  });
  std::int64_t now = 120;
  RouterHooks hooks;
  hooks.api_key_auth = authenticate_api_key_stage(state, keys, [&] { return now; });
  Router router(state, std::move(registry), {"https://app.example", {}, {}, nullptr}, std::move(hooks));
  auto call = [&](const char* method, const char* path, const char* key) {
    return router.handle(make_request(method, path, {{"authorization", std::string("Bearer ") + key}}));
  };

  auto ok = call("GET", "/v1/organisations/o1/spaces/s1/entries", "ruk_sk_files");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(testing::body_text(ok), R"({"id":"si1"})");
  EXPECT_EQ(actor, "si1");

  auto lacking = call("POST", "/v1/organisations/o1/spaces/s1/folders", "ruk_sk_files");
  EXPECT_EQ(testing::body_json(lacking).at("error").at("details").at("required_scope"), "files:write");

  keys->calls = 0;
  auto me = call("GET", "/v1/me", "ruk_sk_revoked");
  EXPECT_EQ(me.status, 403);
  EXPECT_EQ(keys->calls, 0) << "refused before the key is looked up";
  EXPECT_EQ(call("GET", "/healthz", "ruk_sk_revoked").status, 200);
  EXPECT_EQ(call("GET", "/v1/nowhere", "ruk_sk_files").status, 403);
  EXPECT_EQ(call("GET", "/v1/organisations/o1/spaces/s1/entries", "ruk_sk_revoked").status, 401);
  EXPECT_EQ(testing::body_json(*std::make_unique<Response>(call("GET", "/v1/organisations/o1/spaces/s1/entries", "ruk_sk_scim")))
                .at("error").at("message"),
            "SCIM tokens can only use SCIM");
  EXPECT_EQ(call("GET", "/scim/v2/organisations/o1/Users", "ruk_sk_scim").status, 200);
  EXPECT_EQ(testing::body_json(*std::make_unique<Response>(call("GET", "/scim/v2/organisations/o1/Users", "ruk_sk_files")))
                .at("error").at("message"),
            "only SCIM tokens can use SCIM");
}

TEST(ApiKeyStage, RateLimitedKeys) {
  auto state = testing::test_state();
  auto config = std::make_shared<ServerConfig>(state->config());
  config->api_requests_per_minute = 2;
  state->core.config = config;
  RouteRegistry registry;
  registry.add({testing::route("GET", "/v1/api-key", testing::echo_path_handler())});
  RouterHooks hooks;
  hooks.api_key_auth = authenticate_api_key_stage(state, std::make_shared<FixedKeys>(), [] { return std::int64_t{130}; });
  Router router(state, std::move(registry), {"https://app.example", {}, {}, nullptr}, std::move(hooks));
  auto call = [&] { return router.handle(make_request("GET", "/v1/api-key", {{"authorization", "Bearer ruk_sk_files"}})); };
  EXPECT_EQ(call().status, 200);
  EXPECT_EQ(call().status, 200);
  auto limited = call();
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.headers.get("retry-after"), "50");
  EXPECT_EQ(testing::body_text(limited),
            R"({"error":{"code":"rate_limited","message":"this API key made too many requests; retry after the time in Retry-After","details":{"retry_after_seconds":50}}})");
}

}  // namespace
}  // namespace ruk::api
