#include <gtest/gtest.h>

#include "keys_fixture.hpp"
#include "ruk/api/http/keys/api_key_stage.hpp"
#include "ruk/api/http/keys/keys_routes.hpp"

namespace ruk::api::keys {
namespace {

using api::testing::body_json;
using api::testing::make_request;

struct AiSettingsRoutesTest : ::testing::Test {
  testing::KeysWorld world;
  bool stepped_up = true;
  std::unique_ptr<Router> router;

  std::unique_ptr<Router> build(bool local) {
    auto settings = std::make_shared<KeysRouteSettings>();
    settings->local_organisation = local;
    settings->ai.models = {"claude-x-eu", "claude-x", "mistral-m"};
    settings->ai.provider_for_model = [](std::string_view id) {
      return id.starts_with("mistral") ? store::AiProvider::mistral : store::AiProvider::anthropic;
    };
    settings->step_up = [this](const AppState&, const Principal&) -> Result<void, ApiError> {
      if (stepped_up) return {};
      return fail(new_api_error(403, "step_up_required", "confirm it's you"));
    };
    RouteRegistry registry;
    registry.add(ai_settings_routes(settings));
    RouterHooks hooks;
    hooks.api_key_auth = api_key_stage(world.state);
    return std::make_unique<Router>(world.state, std::move(registry),
                                    RouterSettings{"https://app.example", {}, {}}, std::move(hooks));
  }
  AiSettingsRoutesTest() { router = build(false); }

  Response call(Router& r, const std::string& method, const std::string& token, std::optional<std::string> body = {}) {
    Headers h{{"authorization", "Bearer " + token}};
    if (body) h.add("content-type", "application/json");
    return r.handle(make_request(method, "/v1/organisations/o1/ai-settings", std::move(h), body.value_or("")));
  }
  static std::string code(Response& r) { return std::string(body_json(r).at("error").at("code").as_string()); }
};

TEST_F(AiSettingsRoutesTest, MembersReadAdminsChange) {
  auto read = call(*router, "GET", "member");
  ASSERT_EQ(read.status, 200) << api::testing::body_text(read);
  const auto view = body_json(read);
  EXPECT_TRUE(view.at("eu_only").as_bool());
  EXPECT_TRUE(view.at("updated_at").is_null());
  EXPECT_EQ(view.at("providers").as_array().size(), 2U);

  auto refused = call(*router, "PUT", "member", "{}");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(code(refused), "forbidden");
  auto unknown = call(*router, "PUT", "member", R"({"eu_available":true})");
  EXPECT_EQ(unknown.status, 422);
  EXPECT_EQ(code(unknown), "invalid_body");
  EXPECT_EQ(call(*router, "PUT", "owner", R"({"providers":[{"provider":"mistral"}]})").status, 422);

  auto changed = call(*router, "PUT", "owner", R"({"providers":[{"provider":"mistral","enabled":false}]})");
  ASSERT_EQ(changed.status, 200) << api::testing::body_text(changed);
  EXPECT_FALSE(body_json(changed).at("updated_at").is_null());
  EXPECT_EQ(world.key_stores->outbox().size(), 1U);
  EXPECT_EQ(call(*router, "PUT", "owner", R"({"providers":[{"provider":"mistral","enabled":false}]})").status, 200);
  EXPECT_EQ(world.key_stores->outbox().size(), 1U);

  auto assistant = call(*router, "PUT", "owner", R"({"providers":[{"provider":"anthropic","enabled":false}]})");
  EXPECT_EQ(assistant.status, 422);
  EXPECT_EQ(body_json(assistant).at("error").at("reason").as_string(), "assistant_provider");
}

TEST_F(AiSettingsRoutesTest, StepUpAndTheLocalOrganisation) {
  stepped_up = false;
  auto no_step_up = call(*router, "PUT", "owner", R"({"providers":[{"provider":"anthropic","enabled":false}]})");
  EXPECT_EQ(no_step_up.status, 403);
  EXPECT_EQ(code(no_step_up), "step_up_required");

  auto local = build(true);
  auto owner = call(*local, "PUT", "owner", "{}");
  EXPECT_EQ(owner.status, 422);
  EXPECT_EQ(code(owner), "unsupported");
  EXPECT_EQ(call(*local, "GET", "member").status, 422);
  EXPECT_EQ(call(*local, "PUT", "member", "{}").status, 403);
}

// The route rules hold: a key with the conversations:read scope reads the settings; no key changes them.
TEST_F(AiSettingsRoutesTest, ApiKeysReadButNeverChange) {
  const auto si = world.identity();
  const std::string reader = world.key_for(si, {ruk::keys::ApiScope::conversations_read});
  EXPECT_EQ(call(*router, "GET", reader).status, 200);
  auto change = call(*router, "PUT", reader, "{}");
  EXPECT_EQ(change.status, 403);
  EXPECT_EQ(body_json(change).at("error").at("message").as_string(), "API keys can't use this endpoint");
  const std::string files = world.key_for(si, {ruk::keys::ApiScope::files_read});
  EXPECT_EQ(call(*router, "GET", files).status, 403);
}

}  // namespace
}  // namespace ruk::api::keys
