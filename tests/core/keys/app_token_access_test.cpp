#include "ruk/core/keys/app_token_access.hpp"

#include <gtest/gtest.h>

#include "ruk/core/keys/app_record_limiter.hpp"

namespace ruk::keys {
namespace {

std::string space(std::string_view rest) { return std::string(kSpaceRoutePrefix) + std::string(rest); }
std::string path(std::string_view rest) { return "/v1/organisations/o1/spaces/s1" + std::string(rest); }

AppTokenClaims claims(AppAccess access = AppAccess::write) {
  AppTokenClaims c;
  c.organisation_id = "o1";
  c.workspace_id = "s1";
  c.app_id = "a1";
  c.instance_id = "i1";
  c.owner = {AppTokenOwner::Kind::session, "sess", "c1"};
  c.principal_id = "u1";
  c.access = access;
  c.collections = {{"tasks", AppAccess::write}, {"notes", AppAccess::read}};
  return c;
}

TEST(AppTokenAccess, RoutePathParam) {
  const std::string t = space("/apps/{app_id}/instances/{instance_id}");
  EXPECT_EQ(route_path_param(t, path("/apps/a1/instances/i1"), "instance_id"), "i1");
  EXPECT_EQ(route_path_param(t, path("/apps/a1/instances/i1"), "space_id"), "s1");
  EXPECT_EQ(route_path_param(t, path("/apps/a1/instances/"), "instance_id"), std::nullopt);
  EXPECT_EQ(route_path_param(t, path("/apps/a1"), "instance_id"), std::nullopt);
  EXPECT_EQ(route_path_param(t, path("/apps/a1/instances/i1"), "name"), std::nullopt);
}

TEST(AppTokenAccess, Decisions) {
  struct Case {
    std::string method;
    std::string route_template;
    std::string path;
    AppAccess access;
    std::string message;  // empty: allowed
  };
  const Case cases[] = {
      {"GET", space("/files/{file_id}"), path("/files/f1"), AppAccess::read, ""},
      {"PUT", space("/files/{file_id}/content"), path("/files/f1/content"), AppAccess::read,
       "this app has read access only"},
      {"GET", space("/files/{file_id}"), "/v1/organisations/o1/spaces/s2/files/f1", AppAccess::read,
       "space not found"},
      {"GET", space("/files/{file_id}"), "/v1/organisations/o2/spaces/s1/files/f1", AppAccess::read,
       "organisation not found"},
      {"GET", "", "/nowhere", AppAccess::write, "app tokens can't use this endpoint"},
      {"GET", "/v1/me", "/v1/me", AppAccess::write, "app tokens can't use this endpoint"},
      {"GET", space("/collections"), path("/collections"), AppAccess::write, "app tokens can't use this endpoint"},
      {"GET", space("/conversations"), path("/conversations"), AppAccess::write,
       "app tokens can't use this endpoint"},
      {"HEAD", space("/apps/{app_id}/instances/{instance_id}"), path("/apps/a1/instances/i1"), AppAccess::write,
       "app tokens can't use this endpoint"},
      {"GET", space("/apps/{app_id}/instances/{instance_id}"), path("/apps/a1/instances/i1"), AppAccess::read, ""},
      {"GET", space("/apps/{app_id}/instances/{instance_id}"), path("/apps/a1/instances/i2"), AppAccess::read,
       "an app token reads only its own instance"},
      {"GET", space("/apps/{app_id}/instances/{instance_id}/secrets/{name}/token"),
       path("/apps/a1/instances/i1/secrets/gh/token"), AppAccess::read, ""},
      {"POST", space("/conversations/{conversation_id}/messages"), path("/conversations/c1/messages"),
       AppAccess::write, ""},
      {"POST", space("/conversations/{conversation_id}/messages"), path("/conversations/c2/messages"),
       AppAccess::write, "an app token posts only to the conversation of the session that owns it"},
      {"POST", space("/collections/{name}/records"), path("/collections/tasks/records"), AppAccess::write, ""},
      {"POST", space("/collections/{name}/records"), path("/collections/notes/records"), AppAccess::write,
       "the app reads the collection `notes` only"},
      {"GET", space("/collections/{name}/records/{record_id}"), path("/collections/notes/records/r1"),
       AppAccess::write, ""},
      {"GET", space("/collections/{name}"), path("/collections/other"), AppAccess::write,
       "the app doesn't declare the collection `other`"},
      {"POST", space("/collections/{name}/records/batch"), path("/collections/tasks/records/batch"),
       AppAccess::write, "app tokens can't use this endpoint"},
  };
  for (const Case& c : cases) {
    auto r = check_app_token_route(c.method, c.route_template, c.path, claims(c.access));
    if (c.message.empty()) {
      EXPECT_TRUE(r.has_value()) << c.method << " " << c.path;
    } else {
      ASSERT_FALSE(r.has_value()) << c.method << " " << c.path;
      EXPECT_EQ(r.error().message, c.message) << c.path;
    }
  }
}

TEST(AppTokenAccess, WorkspaceOwnerCannotPostMessages) {
  AppTokenClaims c = claims();
  c.owner = {AppTokenOwner::Kind::workspace, "", ""};
  auto r = check_app_token_route("POST", space("/conversations/{conversation_id}/messages"),
                                 path("/conversations/c1/messages"), c);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "an app token posts only to the conversation of the session that owns it");
}

TEST(AppRecordLimiterTest, BucketsHoldTwentyWritesAndHundredReadsAndRefill) {
  AppRecordLimiter limiter;
  const auto t0 = TokenBuckets::Clock::now();
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(limiter.take("i1", true, t0));
  EXPECT_FALSE(limiter.take("i1", true, t0));
  EXPECT_TRUE(limiter.take("i2", true, t0));  // other instances are not affected
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(limiter.take("i1", false, t0));
  EXPECT_FALSE(limiter.take("i1", false, t0));
  EXPECT_TRUE(limiter.take("i1", true, t0 + std::chrono::milliseconds(50)));  // one token refilled
  EXPECT_FALSE(limiter.take("i1", true, t0 + std::chrono::milliseconds(50)));
}

TEST(AppRecordLimiterTest, PrunesFullBuckets) {
  TokenBuckets buckets(20);
  const auto t0 = TokenBuckets::Clock::now();
  for (int i = 0; i <= 10'000; ++i) ASSERT_TRUE(buckets.take("i" + std::to_string(i), t0));
  ASSERT_EQ(buckets.size(), 10'001U);
  EXPECT_TRUE(buckets.take("late", t0 + std::chrono::seconds(1)));
  EXPECT_EQ(buckets.size(), 1U);
}

}  // namespace
}  // namespace ruk::keys
