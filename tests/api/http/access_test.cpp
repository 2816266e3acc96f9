// API scopes against the route requirement table, and the per-minute rate limiter.
#include <gtest/gtest.h>

#include "ruk/api/http/api_key_layer.hpp"
#include "ruk/api/http/rate_limiter.hpp"
#include "ruk/api/http/request_limits.hpp"
#include "router_fixture.hpp"
#include "ruk/api/http/scopes.hpp"

namespace ruk::api {
namespace {

constexpr std::string_view kS = "/v1/organisations/{organisation_id}/spaces/{space_id}";

std::string s(std::string_view rest) { return std::string(kS) + std::string(rest); }

TEST(Scopes, KeysAgainstRoutes) {
  struct Case {
    const char* method;
    std::string path;
    std::vector<ApiScope> held;
    std::optional<std::string> refusal;  // message, or nothing when the key passes
  } cases[] = {
      {"GET", s("/entries"), {ApiScope::files_write}, std::nullopt},
      {"POST", s("/folders"), {ApiScope::files_read}, "this API key lacks the files:write scope"},
      {"POST", s("/flows/{file_id}/runs"), {ApiScope::workflows_write}, "this API key lacks the workflows:run scope"},
      {"GET", s("/conversations"), {ApiScope::conversations_write}, std::nullopt},
      {"GET", s("/entries"), {ApiScope::conversations_write}, "this API key lacks the files:read scope"},
      {"GET", "/scim/v2/organisations/{organisation_id}/Users", {ApiScope::files_read}, "only SCIM tokens can use SCIM"},
      {"GET", "/v1/me", {ApiScope::files_read}, "API keys can't use this endpoint"},
      {"HEAD", s("/entries"), {ApiScope::files_read}, "API keys can't use this endpoint"},
      {"GET", "/v1/api-key", {ApiScope::records_read}, std::nullopt},
      {"GET", s("/apps/{app_id}/instances/{instance_id}/secrets/{name}/token"), {}, "API keys can't use this endpoint"},
  };
  for (const auto& c : cases) {
    auto result = check_route_scope(route_scope(c.method, c.path), c.held);
    if (!c.refusal) {
      EXPECT_TRUE(result) << c.method << " " << c.path;
      continue;
    }
    ASSERT_FALSE(result) << c.method << " " << c.path;
    EXPECT_EQ(result.error().status, 403);
    EXPECT_EQ(result.error().code, "insufficient_scope");
    EXPECT_EQ(result.error().message, *c.refusal);
  }
  auto lacking = check_route_scope(route_scope("POST", s("/folders")), std::vector<ApiScope>{ApiScope::files_read});
  EXPECT_EQ(lacking.error().details->at("required_scope"), "files:write");
  EXPECT_EQ(route_scope("GET", std::string("/healthz"))->kind, RouteScope::Kind::kPublic);
  EXPECT_EQ(route_scope("GET", std::nullopt), std::nullopt);
}

TEST(Scopes, NamesFamiliesAndStoredLists) {
  EXPECT_EQ(scope_name(ApiScope::code_runs_write), "code_runs:write");
  EXPECT_EQ(scope_family(ApiScope::workflows_run), "workflows");
  const std::vector<std::string> stored{"records:write", "bogus", "files:read"};
  EXPECT_EQ(key_scopes(stored), (std::vector<ApiScope>{ApiScope::records_write, ApiScope::files_read}));
}

TEST(RateLimiter, FixedMinuteWindows) {
  RateLimiter limiter;
  EXPECT_FALSE(limiter.check("k", 3, 120).limited);
  EXPECT_FALSE(limiter.check("k", 3, 121).limited);
  EXPECT_FALSE(limiter.check("k", 3, 179).limited);
  auto refused = limiter.check("k", 3, 179);
  EXPECT_TRUE(refused.limited);
  EXPECT_EQ(refused.retry_after_seconds, 1);
  EXPECT_FALSE(limiter.check("k", 3, 180).limited);

  EXPECT_EQ(limiter.check("zero", 0, 120).retry_after_seconds, 60);
  EXPECT_FALSE(limiter.check("neg", 1, -1).limited);
  EXPECT_TRUE(limiter.check("neg", 1, -60).limited);   // still minute -1
  EXPECT_FALSE(limiter.check("neg", 1, -61).limited);  // minute -2
  EXPECT_EQ(address_allowance(60), 240u);
  EXPECT_EQ(address_allowance(UINT32_MAX), UINT32_MAX);
}

TEST(RateLimiter, PrunesPastMinutesOnlyWhenLarge) {
  RateLimiter limiter;
  for (int i = 0; i < 10'000; ++i) (void)limiter.check("old" + std::to_string(i), 5, 0);
  (void)limiter.check("current", 5, 60);
  EXPECT_EQ(limiter.key_count(), 10'001u);
  (void)limiter.check("another", 5, 61);
  EXPECT_EQ(limiter.key_count(), 2u);
}

TEST(RateLimiter, ShareLinksCountLinkThenAddress) {
  RateLimiter limiter;
  for (int i = 0; i < 60; ++i) EXPECT_FALSE(check_share_link_rate(limiter, "tok", "203.0.113." + std::to_string(i), 60, 120));
  auto refused = check_share_link_rate(limiter, "tok", "198.51.100.1", 60, 120);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);
  EXPECT_EQ(refused->headers.get("retry-after"), "60");

  RateLimiter per_address;
  for (int i = 0; i < 240; ++i) EXPECT_FALSE(check_share_link_rate(per_address, "t" + std::to_string(i), "198.51.100.1", 60, 120));
  EXPECT_TRUE(check_share_link_rate(per_address, "t-last", "198.51.100.1", 60, 120));

  RateLimiter hooks;
  EXPECT_FALSE(check_webhook_rate(hooks, "hook:t1", 1, 0));
  auto second = check_webhook_rate(hooks, "hook:t1", 1, 0);
  ASSERT_TRUE(second);
  EXPECT_EQ(testing::body_json(*second).at("error").at("message"),
            "this webhook received too many deliveries; retry after the time in Retry-After");
}

TEST(RateLimiter, LimitedAnswer) {
  auto limited = rate_limited_response("this API key", 50);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.headers.get("retry-after"), "50");
  EXPECT_EQ(testing::body_text(limited),
            R"({"error":{"code":"rate_limited","message":"this API key made too many requests; retry after the time in Retry-After","details":{"retry_after_seconds":50}}})");
}

TEST(ClientAddress, FromTheRequest) {
  auto request = testing::make_request("GET", "/", {{"X-Forwarded-For", "203.0.113.7, 198.51.100.2"}});
  request.peer_address = "10.0.0.5";
  EXPECT_EQ(client_ip_from_request(request, net::TrustedProxyHops{1}), "198.51.100.2");
  EXPECT_EQ(client_ip_from_request(testing::make_request("GET", "/"), net::TrustedProxyHops{1}), "unknown");
}

}  // namespace
}  // namespace ruk::api
