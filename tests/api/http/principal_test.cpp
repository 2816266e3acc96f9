// The request principal (bearer parsing, credential kinds, the organisation header check, the
// store retry rule), the organisation guards and the API-key stage through the router.
#include <gtest/gtest.h>

#include "router_fixture.hpp"
#include "ruk/api/http/auth_services.hpp"
#include "ruk/api/http/guards.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/store_errors.hpp"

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

}  // namespace
}  // namespace ruk::api
