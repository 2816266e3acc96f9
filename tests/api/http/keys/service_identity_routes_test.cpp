#include <gtest/gtest.h>

#include "keys_fixture.hpp"
#include "ruk/api/http/keys/api_key_stage.hpp"
#include "ruk/api/http/keys/keys_routes.hpp"

namespace ruk::api::keys {
namespace {

using api::testing::body_json;
using api::testing::body_text;
using api::testing::make_request;

constexpr const char* kBase = "/v1/organisations/o1/service-identities";

struct ServiceIdentityRoutesTest : ::testing::Test {
  testing::KeysWorld world;
  bool stepped_up = true;
  std::unique_ptr<Router> router;

  std::unique_ptr<Router> build(bool local) {
    auto settings = std::make_shared<KeysRouteSettings>();
    settings->local_organisation = local;
    settings->step_up = [this](const AppState&, const Principal&) -> Result<void, ApiError> {
      if (stepped_up) return {};
      return fail(new_api_error(403, "step_up_required", "confirm it's you"));
    };
    RouteRegistry registry;
    registry.add(service_identity_routes(settings));
    registry.add(api_key_rotation_routes(settings));
    RouterHooks hooks;
    hooks.api_key_auth = api_key_stage(world.state);
    return std::make_unique<Router>(world.state, std::move(registry),
                                    RouterSettings{"https://app.example", {}, {}}, std::move(hooks));
  }
  ServiceIdentityRoutesTest() { router = build(false); }

  Response call(const std::string& method, const std::string& path, const std::string& token,
                std::optional<std::string> body = {}, Router* r = nullptr) {
    Headers h{{"authorization", "Bearer " + token}};
    if (body) h.add("content-type", "application/json");
    return (r ? *r : *router).handle(make_request(method, path, std::move(h), body.value_or("")));
  }
  static std::string code(Response& r) { return std::string(body_json(r).at("error").at("code").as_string()); }
};

TEST_F(ServiceIdentityRoutesTest, IdentityAndKeyLifecycle) {
  auto created = call("POST", kBase, "owner", R"({"name":"  Deploy bot  ","description":"   "})");
  ASSERT_EQ(created.status, 201);
  const auto identity = body_json(created);
  EXPECT_EQ(identity.at("name").as_string(), "Deploy bot");
  EXPECT_FALSE(identity.as_object().contains("description"));
  EXPECT_TRUE(identity.at("managed_by").is_null());
  EXPECT_TRUE(identity.at("space_id").is_null());
  const std::string one = std::string(kBase) + "/" + std::string(identity.at("id").as_string());

  auto key = call("POST", one + "/api-keys", "owner", R"({"name":"ci","scopes":["records:write","records:write"]})");
  ASSERT_EQ(key.status, 201);
  const auto key_json = body_json(key);
  const std::string secret(key_json.at("secret").as_string());
  EXPECT_TRUE(secret.starts_with("ruk_sk_"));
  EXPECT_EQ(key_json.at("api_key").at("scopes").as_array().size(), 1U);
  const std::string key_id(key_json.at("api_key").at("id").as_string());

  auto described = call("GET", "/v1/api-key", secret);
  ASSERT_EQ(described.status, 200);
  const auto described_json = body_json(described);
  EXPECT_EQ(described_json.at("key_id").as_string(), key_id);
  EXPECT_EQ(described_json.at("service_identity_name").as_string(), "Deploy bot");
  EXPECT_EQ(code(*std::make_unique<Response>(call("GET", "/v1/api-key", "owner"))), "api_key_required");

  auto listed = call("GET", one + "/api-keys", "owner");
  ASSERT_EQ(listed.status, 200);
  EXPECT_EQ(body_text(listed).find("key_hash"), std::string::npos);

  auto rotated = call("POST", one + "/api-keys/" + key_id + "/rotate", "owner", R"({"overlap_seconds":0})");
  ASSERT_EQ(rotated.status, 201);
  const auto rotated_json = body_json(rotated);
  EXPECT_EQ(rotated_json.at("api_key").at("rotated_from").as_string(), key_id);
  auto old_key = call("GET", "/v1/api-key", secret);
  EXPECT_EQ(old_key.status, 401);
  EXPECT_EQ(body_json(old_key).at("error").at("message").as_string(), "this API key has expired");
  const std::string new_secret(rotated_json.at("secret").as_string());
  EXPECT_EQ(call("GET", "/v1/api-key", new_secret).status, 200);

  auto disabled = call("PATCH", one, "owner", R"({"status":"disabled"})");
  ASSERT_EQ(disabled.status, 200);
  EXPECT_EQ(body_json(disabled).at("status").as_string(), "disabled");
  EXPECT_EQ(call("GET", "/v1/api-key", new_secret).status, 401);
  EXPECT_EQ(call("PATCH", one, "owner", R"({"status":"active"})").status, 200);
  EXPECT_EQ(call("GET", "/v1/api-key", new_secret).status, 200);

  EXPECT_EQ(call("DELETE", one + "/api-keys/" + key_id, "owner").status, 204);
  EXPECT_EQ(call("DELETE", one + "/api-keys/" + key_id, "owner").status, 404);

  EXPECT_EQ(call("DELETE", one, "owner").status, 204);
  EXPECT_EQ(call("GET", "/v1/api-key", new_secret).status, 401);
  EXPECT_EQ(call("GET", one, "owner").status, 404);
  auto list = call("GET", kBase, "owner");
  EXPECT_TRUE(body_json(list).at("items").as_array().empty());
  auto activity = call("GET", one + "/activity", "owner");
  EXPECT_EQ(activity.status, 200);  // a deleted identity's activity is still listed
}

TEST_F(ServiceIdentityRoutesTest, FrameRefusals) {
  auto bad_body = call("POST", kBase, "member", R"({"name":"x","status":"active"})");
  EXPECT_EQ(bad_body.status, 422);
  EXPECT_EQ(code(bad_body), "invalid_body");
  auto member = call("POST", kBase, "member", R"({"name":"x"})");
  EXPECT_EQ(member.status, 403);
  EXPECT_EQ(code(member), "forbidden");
  EXPECT_EQ(call("GET", std::string(kBase) + "/scim", "owner").status, 404);
  const auto made = body_json(*std::make_unique<Response>(call("POST", kBase, "owner", R"({"name":"bot"})")));
  const std::string one = std::string(kBase) + "/" + std::string(made.at("id").as_string());
  EXPECT_EQ(code(*std::make_unique<Response>(call("PATCH", one, "owner", R"({"status":"deleted"})"))), "invalid_body");
  EXPECT_EQ(call("PATCH", one, "owner", "{}").status, 200);
  EXPECT_EQ(call("PATCH", one, "owner", R"({"name":null,"description":null})").status, 200);
  EXPECT_EQ(call("GET", "/v1/organisations/o2/service-identities", "owner").status, 404);
  stepped_up = false;
  EXPECT_EQ(call("POST", kBase, "owner", R"({"name":"x"})").status, 403);
  EXPECT_EQ(call("GET", kBase, "owner").status, 200);  // reading needs no step-up

  auto local = build(true);
  auto refused = call("GET", kBase, "owner", std::nullopt, local.get());
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(body_json(refused).at("error").at("message").as_string(),
            "service identities are not available in the Local organisation");
  EXPECT_EQ(call("GET", kBase, "member", std::nullopt, local.get()).status, 403);
}

TEST_F(ServiceIdentityRoutesTest, ValidationAndLimits) {
  const auto created = body_json(*std::make_unique<Response>(call("POST", kBase, "owner", R"({"name":"bot"})")));
  const std::string one = std::string(kBase) + "/" + std::string(created.at("id").as_string());
  auto too_long = call("POST", kBase, "owner", R"({"name":")" + std::string(81, 'n') + R"("})");
  EXPECT_EQ(too_long.status, 422);
  EXPECT_EQ(body_json(too_long).at("error").at("details").at("max").as_int64(), 80);
  auto past = call("POST", one + "/api-keys", "owner", R"({"name":"k","scopes":["files:read"],"expires_at":"2000-01-01T00:00:00Z"})");
  EXPECT_EQ(body_json(past).at("error").at("reason").as_string(), "not_in_future");
  EXPECT_EQ(call("POST", one + "/api-keys", "owner", R"({"name":"k","scopes":["spaces:read"]})").status, 422);
  auto overlap = call("POST", one + "/api-keys/nope/rotate", "owner", R"({"overlap_seconds":604801})");
  EXPECT_EQ(body_json(overlap).at("error").at("reason").as_string(), "out_of_range");
  EXPECT_EQ(call("POST", one + "/api-keys/nope/rotate", "owner", R"({"overlap_seconds":-1})").status, 422);
  EXPECT_EQ(call("POST", one + "/api-keys/nope/rotate", "owner", "{}").status, 404);
}

}  // namespace
}  // namespace ruk::api::keys

#include "ruk/core/store/workspace_store.hpp"

namespace ruk::api::keys {
namespace {

TEST_F(ServiceIdentityRoutesTest, SpaceRoles) {
  for (auto [id, name] : {std::pair{"w1", "beta"}, std::pair{"w2", "Alpha"}}) {
    store::WorkspaceRecord space;
    space.organisation_id = "o1";
    space.id = id;
    space.name = name;
    ASSERT_TRUE(world.state->core.stores.workspace_store->create_workspace(space, {}, {}).has_value());
  }
  auto created = call("POST", kBase, "owner", R"({"name":"bot"})");
  const std::string identity_id(body_json(created).at("id").as_string());
  const std::string one = std::string(kBase) + "/" + identity_id;
  const std::size_t events_before = world.memory_outbox_size();

  auto granted = call("PUT", one + "/spaces/w1", "owner", R"({"role":"viewer"})");
  ASSERT_EQ(granted.status, 200) << body_text(granted);
  const auto first = body_json(granted);
  EXPECT_EQ(first.at("space_role").as_string(), "viewer");
  ASSERT_EQ(call("PUT", one + "/spaces/w2", "owner", R"({"role":"admin"})").status, 200);
  auto changed = call("PUT", one + "/spaces/w1", "owner", R"({"role":"editor"})");
  EXPECT_EQ(body_json(changed).at("joined_at"), first.at("joined_at"));
  const std::size_t after_changes = world.memory_outbox_size();
  EXPECT_EQ(after_changes, events_before + 3);
  EXPECT_EQ(call("PUT", one + "/spaces/w1", "owner", R"({"role":"editor"})").status, 200);
  EXPECT_EQ(world.memory_outbox_size(), after_changes);  // the same role writes nothing

  auto listed = call("GET", one + "/spaces", "owner");
  const auto items = body_json(listed).at("items").as_array();
  ASSERT_EQ(items.size(), 2U);
  EXPECT_EQ(items[0].at("space_name").as_string(), "Alpha");

  EXPECT_EQ(call("PUT", one + "/spaces/w1", "owner", R"({"role":"owner"})").status, 422);
  EXPECT_EQ(call("PUT", one + "/spaces/nope", "owner", R"({"role":"viewer"})").status, 404);
  EXPECT_EQ(call("DELETE", one + "/spaces/w1", "owner").status, 204);
  auto gone = call("DELETE", one + "/spaces/w1", "owner");
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(body_json(gone).at("error").at("message").as_string(), "space access not found");

  // Deleting the identity takes it out of its remaining spaces.
  EXPECT_EQ(call("DELETE", one, "owner").status, 204);
  EXPECT_FALSE(world.state->core.stores.workspace_store->get_member("o1", "w2", identity_id)->has_value());
}

}  // namespace
}  // namespace ruk::api::keys
