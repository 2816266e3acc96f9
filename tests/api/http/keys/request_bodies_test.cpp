// The request bodies of the service-identity, model-credential and AI-settings routes: the exact
// text after "Failed to deserialize the JSON body into the target type: " for each refusal.
#include <gtest/gtest.h>

#include "keys_fixture.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/api/http/keys/api_key_stage.hpp"
#include "ruk/api/http/keys/keys_routes.hpp"

namespace ruk::api::keys {
namespace {

using api::testing::body_json;
using api::testing::make_request;

struct RequestBodiesTest : ::testing::Test {
  testing::KeysWorld world;
  std::unique_ptr<Router> router;

  RequestBodiesTest() {
    auto settings = std::make_shared<KeysRouteSettings>();
    settings->step_up = [](const AppState&, const Principal&) -> Result<void, ApiError> { return {}; };
    RouteRegistry registry;
    registry.add(service_identity_routes(settings));
    registry.add(api_key_rotation_routes(settings));
    registry.add(model_credential_routes(settings));
    registry.add(ai_settings_routes(settings));
    RouterHooks hooks;
    hooks.api_key_auth = api_key_stage(world.state);
    router = std::make_unique<Router>(world.state, std::move(registry),
                                      RouterSettings{"https://app.example", {}, {}}, std::move(hooks));
  }

  // The refusal's text after the lead-in, or the status when the body was not refused.
  std::string refusal(const std::string& method, const std::string& path, const std::string& body) {
    Headers h{{"authorization", "Bearer owner"}, {"content-type", "application/json"}};
    Response r = router->handle(make_request(method, path, std::move(h), body));
    if (r.status != 422) return "status " + std::to_string(r.status);
    const auto error = body_json(r).at("error");
    std::string message(error.at("message").as_string());
    if (error.at("code") != "invalid_body" || !message.starts_with(kJsonBodyTypeLeadIn)) return message;
    return message.substr(kJsonBodyTypeLeadIn.size());
  }
};

constexpr const char* kIdentities = "/v1/organisations/o1/service-identities";
constexpr const char* kIdentity = "/v1/organisations/o1/service-identities/si";
constexpr const char* kKeys = "/v1/organisations/o1/service-identities/si/api-keys";
constexpr const char* kRotate = "/v1/organisations/o1/service-identities/si/api-keys/k/rotate";
constexpr const char* kSpace = "/v1/organisations/o1/service-identities/si/spaces/s";
constexpr const char* kCredentials = "/v1/organisations/o1/model-credentials";
constexpr const char* kCredential = "/v1/organisations/o1/model-credentials/c";
constexpr const char* kAiSettings = "/v1/organisations/o1/ai-settings";

// Every refusal keeps its text.
TEST_F(RequestBodiesTest, RefusalTexts) {
  struct Case {
    const char* method;
    const char* path;
    std::string body;
    std::string text;
  };
  const Case cases[] = {
      {"POST", kIdentities, "[]", "invalid type: sequence, expected struct CreateServiceIdentity"},
      {"POST", kIdentities, R"({"description":"d"})", "missing field `name`"},
      {"POST", kIdentities, R"({"name":"n","colour":"red"})",
       "unknown field `colour`, expected `name` or `description`"},
      {"POST", kIdentities, R"({"name":"n","description":5})", "invalid type: integer `5`, expected a string"},
      {"PATCH", kIdentity, R"({"description":5})", "description: invalid type: integer `5`, expected a string"},
      {"PATCH", kIdentity, R"({"name":5})", "invalid type: integer `5`, expected a string"},
      {"PATCH", kIdentity, R"({"status":"deleted"})",
       "status: unknown variant `deleted`, expected `active` or `disabled`"},
      {"PATCH", kIdentity, R"({"status":true})", "invalid type: boolean `true`, expected a string"},
      {"PATCH", kIdentity, "5", "invalid type: integer `5`, expected struct UpdateServiceIdentity"},
      {"POST", kKeys, R"({"name":"k"})", "missing field `scopes`"},
      {"POST", kKeys, R"({"name":"k","scopes":null})", "invalid type: null, expected a sequence"},
      {"POST", kKeys, R"({"name":"k","scopes":"records:read"})",
       "invalid type: string \"records:read\", expected a sequence"},
      {"POST", kKeys, R"({"name":"k","scopes":[1]})", "invalid type: integer `1`, expected a string"},
      {"POST", kKeys, R"({"name":"k","scopes":["records:destroy"]})", "scopes: unknown variant `records:destroy`"},
      {"POST", kKeys, R"({"name":"k","scopes":[],"expires_at":"tomorrow"})",
       "expires_at: input contains invalid characters"},
      {"POST", kKeys, R"({"name":"k","scopes":[],"expires_at":7})", "invalid type: integer `7`, expected a string"},
      {"POST", kRotate, R"({"overlap_seconds":4294967296})", "overlap_seconds: invalid value, expected u32"},
      {"POST", kRotate, R"({"overlap_seconds":-1})", "invalid type: integer `-1`, expected u64"},
      {"POST", kRotate, R"({"overlap_seconds":"1"})", "invalid type: string \"1\", expected u64"},
      {"POST", kRotate, R"({"expires_at":"2025-13-01T00:00:00Z"})", "expires_at: input contains invalid characters"},
      {"PUT", kSpace, "{}", "missing field `role`"},
      {"PUT", kSpace, R"({"role":"owner"})",
       "role: unknown variant `owner`, expected one of `viewer`, `editor`, `admin`"},
      {"PUT", kSpace, R"({"role":2})", "invalid type: integer `2`, expected a string"},
      {"POST", kCredentials, R"({"name":"n","kind":"openai","secret":"s"})",
       "kind: unknown variant `openai`, expected one of `gemini_api_key`, `vertex_api_key`,"
       " `openai_api_key`, `azure_openai_key`, `mistral_api_key`, `anthropic_api_key`"},
      {"POST", kCredentials, R"({"name":"n","kind":"openai_api_key","secret":"s","eu_data_zone":"yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {"POST", kCredentials, R"({"name":"n","kind":"openai_api_key","secret":"s","workspace_ids":[true]})",
       "invalid type: boolean `true`, expected a string"},
      {"POST", kCredentials, R"({"name":"n","kind":"openai_api_key"})", "missing field `secret`"},
      {"PUT", kCredential, R"({"secret":1})", "invalid type: integer `1`, expected a string"},
      {"PUT", kCredential, R"({"kind":"openai_api_key"})",
       "unknown field `kind`, expected one of `secret`, `azure_resource`, `eu_data_zone`, `workspace_ids`"},
      {"PUT", kAiSettings, R"({"eu_only":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {"PUT", kAiSettings, R"({"providers":{}})", "providers: invalid type: map, expected a sequence"},
      {"PUT", kAiSettings, R"({"providers":[1]})",
       "providers: invalid type: integer `1`, expected struct AiProviderSetting"},
      {"PUT", kAiSettings, R"({"providers":[{"provider":"acme","enabled":true}]})",
       "providers: unknown variant `acme`, expected one of `anthropic`, `google`, `mistral`, `openai`,"
       " `deepseek`"},
      {"PUT", kAiSettings, R"({"providers":[{"provider":"openai"}]})", "providers: missing field `enabled`"},
      {"PUT", kAiSettings, R"({"providers":[{"provider":"openai","enabled":1}]})",
       "providers: invalid type: integer `1`, expected a boolean"},
      {"PUT", kAiSettings, R"({"providers":[{"provider":"openai","enabled":true,"x":1}]})",
       "providers: unknown field `x`, expected `provider` or `enabled`"},
      {"PUT", kAiSettings, R"({"providers":[{"enabled":true}]})", "providers: missing field `provider`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal(c.method, c.path, c.body), c.text) << c.method << " " << c.path << " " << c.body;
  }
}

}  // namespace
}  // namespace ruk::api::keys
