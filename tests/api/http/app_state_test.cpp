// The application state's installation key and shared stop signal, and the router assembly's
// fake chat platform settings.
#include <gtest/gtest.h>

#include "router_fixture.hpp"
#include "ruk/api/http/api_router.hpp"
#include "ruk/core/vault/vault.hpp"

namespace ruk::api {
namespace {

TEST(AppState, InstallationKey) {
  auto no_env = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  auto kms_env = [](std::string_view name) -> std::optional<std::string> {
    if (name == "DATA_KEY_KMS_KEY_ID") return "kms-key";
    return std::nullopt;
  };
  ServerConfig config;
  ASSERT_TRUE(installation_keys_for(config, no_env));
  EXPECT_TRUE(installation_keys_for(config, kms_env)) << "a random key is fine beside the setting";
  config.installation_key = std::array<std::uint8_t, 32>{1, 2, 3};
  EXPECT_TRUE(installation_keys_for(config, no_env));
  EXPECT_EQ(installation_keys_for(config, kms_env).error(), "DATA_KEY_KMS_KEY_ID is set, but this build has no KMS support");
}

TEST(AppState, CopiesShareTheStopSignalAndComponents) {
  auto original = testing::test_state();
  AppState copy = *original;
  EXPECT_EQ(copy.api_rate_limiter, original->api_rate_limiter);
  original->shutdown.request_stop();
  EXPECT_TRUE(copy.shutdown.stop_requested());
  EXPECT_EQ(copy.sandbox.session_lifetime, std::chrono::seconds(14'400));
}

TEST(FakePlatform, Settings) {
  ServerConfig config;
  config.app_origin = "https://app.example//";
  EXPECT_EQ(fake_platform_settings(config), std::nullopt);
  config.serve_fake_chat_platform = true;
  auto s = fake_platform_settings(config);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->public_base, "https://app.example/api/v1/integrations/fake");
  EXPECT_EQ(s->api_base, "https://app.example/api/v1");
  EXPECT_EQ(s->signing_secret.size(), 32u);
  EXPECT_EQ(fake_platform_settings(config)->signing_secret, s->signing_secret) << "one secret per process";
  EXPECT_EQ(s->microsoft_app_id, "11111111-1111-1111-1111-111111111111");
  config.microsoft_app = ServerConfig::MicrosoftApp{"ms-app", "secret"};
  EXPECT_EQ(fake_platform_settings(config)->microsoft_app_id, "ms-app");
  // A real Slack app's signing secret must never verify the fake platform's requests.
  config.slack_app = ServerConfig::SlackApp{"id", "secret", "real-signing-secret", "token"};
  EXPECT_EQ(fake_platform_settings(config), std::nullopt);
}

class Outbox final : public HttpService {
 public:
  Response handle(Request) const override { return Response::json(200, "{}"); }
};

TEST(FakePlatform, NestedOnlyWhenServed) {
  auto state = testing::test_state();
  auto config = std::make_shared<ServerConfig>(state->config());
  config->serve_fake_chat_platform = true;
  state->core.config = config;
  int built = 0;
  ApiRouterParts parts;
  parts.fake_platform = [&](const FakePlatformSettings&) {
    ++built;
    return std::make_shared<Outbox>();
  };
  auto router = build_api_router(state, std::move(parts));
  EXPECT_EQ(built, 1);
  EXPECT_EQ(router->handle(testing::make_request("GET", "/v1/integrations/fake/outbox")).status, 200);
}

}  // namespace
}  // namespace ruk::api
