#include <gtest/gtest.h>

#include "keys_fixture.hpp"
#include "ruk/api/http/keys/api_key_stage.hpp"
#include "ruk/api/http/keys/keys_routes.hpp"
#include "ruk/core/vault/aes_gcm_key.hpp"

namespace ruk::api::keys {
namespace {

using api::testing::body_json;
using api::testing::body_text;
using api::testing::make_request;

struct ModelCredentialRoutesTest : ::testing::Test {
  testing::KeysWorld world;
  std::unique_ptr<Router> router;

  std::unique_ptr<Router> build(bool local) {
    world.state->core.token_cipher =
        std::make_shared<const vault::AesGcmKey>(*vault::AesGcmKey::from_bytes(std::string(32, 'm')));
    auto settings = std::make_shared<KeysRouteSettings>();
    settings->local_organisation = local;
    settings->step_up = [](const AppState&, const Principal&) -> Result<void, ApiError> { return {}; };
    settings->import_spaces = [](const std::string&) {
      return store::StoreResult<std::set<std::string>>(std::set<std::string>{"s1"});
    };
    RouteRegistry registry;
    registry.add(model_credential_routes(settings));
    RouterHooks hooks;
    hooks.api_key_auth = api_key_stage(world.state);
    return std::make_unique<Router>(world.state, std::move(registry),
                                    RouterSettings{"https://app.example", {}, {}}, std::move(hooks));
  }
  ModelCredentialRoutesTest() { router = build(false); }

  Response call(Router& r, const std::string& method, const std::string& path, const std::string& token,
                std::optional<std::string> body = {}) {
    Headers h{{"authorization", "Bearer " + token}};
    if (body) h.add("content-type", "application/json");
    return r.handle(make_request(method, path, std::move(h), body.value_or("")));
  }
  static std::string code(Response& r) { return std::string(body_json(r).at("error").at("code").as_string()); }
};

constexpr const char* kList = "/v1/organisations/o1/model-credentials";

TEST_F(ModelCredentialRoutesTest, CreateListUpdateDelete) {
  auto created = call(*router, "POST", kList, "owner",
                      R"({"name":"team","kind":"anthropic_api_key","secret":"sk-ant-abcdefgh","space_ids":["s1"]})");
  ASSERT_EQ(created.status, 201) << body_text(created);
  const auto view = body_json(created);
  EXPECT_EQ(view.at("last4").as_string(), "efgh");
  EXPECT_EQ(view.at("space_ids").as_array().size(), 1U);
  EXPECT_EQ(body_text(created).find("sk-ant"), std::string::npos);
  const std::string id(view.at("id").as_string());

  auto taken = call(*router, "POST", kList, "owner", R"({"name":"team","kind":"openai_api_key","secret":"sk-12345678"})");
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(body_json(taken).at("error").at("message").as_string(),
            "the organisation has a model credential named team already");

  auto azure = call(*router, "POST", kList, "owner", R"({"name":"az","kind":"azure_openai_key","secret":"12345678"})");
  EXPECT_EQ(azure.status, 422);
  EXPECT_EQ(body_json(azure).at("error").at("field").as_string(), "azure_resource");

  auto listed = call(*router, "GET", kList, "owner");
  ASSERT_EQ(listed.status, 200);
  EXPECT_EQ(body_json(listed).at("items").as_array().size(), 1U);

  const std::string one = std::string(kList) + "/" + id;
  auto updated = call(*router, "PUT", one, "owner", R"({"secret":"sk-rotated-9999","eu_data_zone":true})");
  ASSERT_EQ(updated.status, 200) << body_text(updated);
  EXPECT_EQ(body_json(updated).at("rotated_by").as_string(), "u-owner");
  EXPECT_EQ(call(*router, "DELETE", one, "owner").status, 204);
  auto again = call(*router, "DELETE", one, "owner");
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(body_json(again).at("error").at("message").as_string(), "model credential not found");
}

TEST_F(ModelCredentialRoutesTest, CallersAndTheLocalOrganisation) {
  auto extra = call(*router, "POST", kList, "member", R"({"name":"x","kind":"openai_api_key","secret":"12345678","x":1})");
  EXPECT_EQ(extra.status, 422);
  EXPECT_EQ(code(extra), "invalid_body");
  EXPECT_EQ(call(*router, "GET", kList, "member").status, 403);

  const auto si = world.identity();
  const std::string key = world.key_for(si, {ruk::keys::ApiScope::conversations_write});
  auto with_key = call(*router, "GET", kList, key);
  EXPECT_EQ(with_key.status, 403);
  EXPECT_EQ(code(with_key), "insufficient_scope");

  auto local = build(true);
  auto owner = call(*local, "GET", kList, "owner");
  EXPECT_EQ(owner.status, 422);
  EXPECT_EQ(code(owner), "unsupported");
  EXPECT_EQ(call(*local, "GET", kList, "member").status, 403);
}

}  // namespace
}  // namespace ruk::api::keys
