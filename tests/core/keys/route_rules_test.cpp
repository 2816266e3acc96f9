#include "ruk/core/keys/route_rules.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace ruk::keys {
namespace {

constexpr std::string_view kSpace = "/v1/organisations/{organisation_id}/spaces/{space_id}";

std::string space(std::string_view rest) { return std::string(kSpace) + std::string(rest); }

std::optional<KeyRouteRefusal> check(std::string_view method, const std::string& route,
                                     std::vector<ApiScope> scopes, bool scim = false) {
  return check_key_route_rule(api_key_route_rule(method, route), scim, scopes);
}

TEST(RouteRules, TableHasOneRowPerMethodAndTemplate) {
  std::set<std::pair<std::string_view, std::string_view>> seen;
  for (const ApiKeyRouteRow& row : api_key_route_rows()) {
    EXPECT_TRUE(seen.emplace(row.method, row.route_template).second) << row.route_template;
    EXPECT_NE(row.rule.kind, ApiKeyRouteRule::Kind::refused) << "refused is implicit";
  }
}

TEST(RouteRules, RuleDependsOnMethod) {
  EXPECT_EQ(api_key_route_rule("GET", space("/conversations")),
            (ApiKeyRouteRule{ApiKeyRouteRule::Kind::scope, ApiScope::conversations_read}));
  EXPECT_EQ(api_key_route_rule("POST", space("/conversations")),
            (ApiKeyRouteRule{ApiKeyRouteRule::Kind::scope, ApiScope::conversations_write}));
  EXPECT_FALSE(api_key_route_rule("HEAD", space("/conversations")).has_value());
  EXPECT_FALSE(api_key_route_rule("get", space("/conversations")).has_value());
  EXPECT_EQ(api_key_route_rule("GET", "/healthz")->kind, ApiKeyRouteRule::Kind::public_route);
  // Reading AI settings takes a scope; changing them is refused.
  EXPECT_EQ(api_key_route_rule("GET", "/v1/organisations/{organisation_id}/ai-settings")->scope,
            ApiScope::conversations_read);
  EXPECT_FALSE(api_key_route_rule("PUT", "/v1/organisations/{organisation_id}/ai-settings").has_value());
}

TEST(RouteRules, Decisions) {
  using S = ApiScope;
  const std::string scim_users = "/scim/v2/organisations/{organisation_id}/Users";
  struct Case {
    std::string method;
    std::string route;
    std::vector<ApiScope> scopes;
    bool scim;
    std::optional<std::string> message;  // none: allowed
  };
  const Case cases[] = {
      {"GET", space("/entries"), {S::files_write}, false, std::nullopt},
      {"POST", space("/folders"), {S::files_read}, false, "this API key lacks the files:write scope"},
      {"POST", space("/flows/{file_id}/runs"), {S::workflows_write}, false,
       "this API key lacks the workflows:run scope"},
      {"GET", space("/channels"), {S::records_write}, false, "this API key lacks the channels:read scope"},
      {"GET", space("/conversations"), {S::conversations_write}, false, std::nullopt},
      {"GET", space("/entries"), {S::conversations_write}, false, "this API key lacks the files:read scope"},
      {"GET", "/v1/api-key", {S::records_read}, false, std::nullopt},
      {"GET", "/v1/api-key", {}, true, "SCIM tokens can only use SCIM"},
      {"GET", scim_users, {}, true, std::nullopt},
      {"GET", scim_users, {S::files_read}, false, "only SCIM tokens can use SCIM"},
      {"GET", "/v1/me", {S::files_write}, false, "API keys can't use this endpoint"},
      {"GET", "/v1/me", {}, true, "SCIM tokens can only use SCIM"},
      {"GET", space("/apps/{app_id}/instances/{instance_id}/secrets/{name}/token"), {S::files_read},
       false, "API keys can't use this endpoint"},
      {"GET", "/healthz", {}, false, std::nullopt},
      {"GET", "/healthz", {}, true, std::nullopt},
  };
  for (const Case& c : cases) {
    auto refusal = check(c.method, c.route, c.scopes, c.scim);
    if (!c.message) {
      EXPECT_FALSE(refusal.has_value()) << c.method << " " << c.route;
    } else {
      ASSERT_TRUE(refusal.has_value()) << c.method << " " << c.route;
      EXPECT_EQ(refusal->message, *c.message) << c.route;
    }
  }
  EXPECT_EQ(check("POST", space("/folders"), {S::files_read})->required_scope, "files:write");
  EXPECT_FALSE(check("GET", "/v1/me", {})->required_scope.has_value());
}

TEST(ApiScopes, NamesAndStoredLists) {
  EXPECT_EQ(api_scope_from_name("files:read"), ApiScope::files_read);
  EXPECT_FALSE(api_scope_from_name("Files:read").has_value());
  EXPECT_FALSE(api_scope_from_name("scim").has_value());
  const std::vector<std::string> stored = {"records:write", "scim", "files:read"};
  EXPECT_EQ(scopes_from_names(stored), (std::vector<ApiScope>{ApiScope::records_write, ApiScope::files_read}));
  for (std::size_t i = 0; i < kApiScopeCount; ++i) {
    const auto s = static_cast<ApiScope>(i);
    EXPECT_EQ(api_scope_from_name(api_scope_name(s)), s);
  }
}

}  // namespace
}  // namespace ruk::keys
