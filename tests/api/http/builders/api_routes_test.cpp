// The whole API as the route builders register it: every route once in the router and in the
// document, each operation with one tag and a unique id, and the documented responses the
// shared lists and the routes' own lists leave behind.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ruk/api/http/builders/api_routes.hpp"
#include "ruk/api/openapi/responses.hpp"

namespace ruk::api::builders {
namespace {

const RouteRegistry& registry() {
  static const RouteRegistry routes = api_routes(ApiAreas{});
  return routes;
}

const openapi::Operation& operation(std::string_view id) {
  const auto* op = registry().document().find_operation(id);
  if (op == nullptr) throw std::runtime_error("no operation " + std::string(id));
  return *op;
}

std::vector<std::string> statuses(const openapi::Operation& op) {
  std::vector<std::string> out;
  for (const auto& [status, _] : op.responses) out.push_back(status);
  return out;
}

TEST(ApiRoutes, EveryRouteIsOneOperationWithOneTagAndItsOwnId) {
  const auto& document = registry().document();
  EXPECT_EQ(document.operation_count(), registry().routes().size());
  std::set<std::string> ids;
  for (const Route& route : registry().routes()) {
    const auto& op = route.meta.operation;
    EXPECT_TRUE(ids.insert(op.operation_id).second) << op.operation_id << " is used twice";
    EXPECT_EQ(op.tags.size(), 1u) << op.operation_id;
    EXPECT_FALSE(op.summary.empty()) << op.operation_id;
    const auto* item = &document.paths.at(route.meta.path);
    EXPECT_EQ(item->at(*openapi::method_from_text(route.meta.method))->operation_id, op.operation_id);
    // Every list but the probes' documents the 500 and a 503; the event streams document no 500.
    if (route.meta.path != "/healthz" && route.meta.path != "/readyz") {
      EXPECT_EQ(op.responses.contains("500"), op.operation_id != "streamSpaceEvents") << op.operation_id;
      EXPECT_TRUE(op.responses.contains("503")) << op.operation_id;
    }
    // A path parameter is declared for every segment of the template that names one.
    for (const auto& p : op.parameters) {
      if (p.location == openapi::ParameterLocation::kPath) {
        EXPECT_NE(route.meta.path.find("{" + p.name + "}"), std::string::npos) << op.operation_id;
        EXPECT_TRUE(p.required);
      }
    }
  }
}

// Which 503 an operation keeps: the standard one, or its own that a later entry put there.
TEST(ApiRoutes, TheKeptServiceUnavailableAnswers) {
  const std::string standard = openapi::standard_503().second.description;
  const std::map<std::string, std::string> kept = {
      {"getAuthInfo", standard},
      {"checkSlug", standard},
      {"loginWithPassword", "`identity_unavailable`"},
      {"requestMagicLink", "`email_unavailable` (email isn't configured) or `identity_unavailable`"},
      {"requestPasswordReset", "`email_unavailable` or `identity_unavailable`"},
      {"logout", standard},
      {"createNativeGrant", standard},
      {"startSso", standard},
      {"listDeviceSessions", "`identity_unavailable`"},
      {"stepUpWithPassword", "`identity_unavailable`"},
      {"getMyMfa", "`identity_unavailable`"},
      {"removeTotp", "`identity_unavailable`"},
      {"requestOwnPasswordReset", "`email_unavailable` or `identity_unavailable`"},
      {"getAssetImage", "`storage_unavailable`"},
      {"getAiSettings", standard},
      {"revokeApiKey", standard},
  };
  for (const auto& [id, text] : kept) EXPECT_EQ(operation(id).responses.at("503").description, text) << id;
  EXPECT_EQ(operation("readyz").responses.at("503").content.at("application/json").reference, "Readiness");
}

TEST(ApiRoutes, SharedListsLeaveTheSameResponses) {
  const std::vector<std::string> login_step = {"200", "401", "403", "409", "422", "429", "500", "503"};
  for (const char* id : {"finishPasskeyLogin", "verifyLoginTotp", "finishLoginMfaPasskey"}) {
    EXPECT_EQ(statuses(operation(id)), login_step) << id;
  }
  EXPECT_EQ(operation("stepUpWithPassword").responses, operation("finishPasskeyStepUp").responses);
  EXPECT_EQ(operation("startSso").responses, operation("oidcCallback").responses);
  EXPECT_EQ(statuses(operation("startSso")), (std::vector<std::string>{"302", "500", "503"}));
  EXPECT_EQ(operation("getAiSettings").responses, operation("updateAiSettings").responses);
  EXPECT_EQ(operation("verifyTotpRegistration").responses, operation("finishPasskeyRegistration").responses);
  EXPECT_EQ(operation("removeTotp").responses, operation("removePasskey").responses);
  EXPECT_TRUE(operation("removeTotp").responses.at("204").content.empty());
}

TEST(ApiRoutes, OpenOperationsAreTheOnesCallableWithoutCredentials) {
  for (const char* id : {"healthz", "readyz", "getAuthInfo", "checkSlug", "getAssetImage", "loginWithPassword",
                         "completePasswordReset", "startSso", "oidcCallback", "redeemNativeGrant"}) {
    EXPECT_TRUE(operation(id).is_open()) << id;
  }
  for (const char* id : {"logout", "listDeviceSessions", "createNativeGrant", "stepUpWithTotp", "getMyMfa",
                         "getAiSettings", "getApiKey", "rotateApiKey"}) {
    EXPECT_FALSE(operation(id).security.has_value()) << id;
  }
}

// The people of an organisation: nine operations in five path items, the reads keeping the
// standard 503 and the changes their own; the successes without a body declare no content.
TEST(ApiRoutes, TheUserRoutesFormFivePathItems) {
  const std::string users = "/v1/organisations/{organisation_id}/users";
  const std::map<std::string, std::size_t> items = {
      {users, 2}, {users + "/{user_id}", 3}, {users + "/{user_id}/invite", 2},
      {users + "/{user_id}/password-reset", 1}, {users + "/{user_id}/mfa-reset", 1}};
  for (const auto& [path, count] : items) EXPECT_EQ(registry().document().paths.at(path).size(), count) << path;
  const std::string standard = openapi::standard_503().second.description;
  EXPECT_EQ(operation("getUser").responses.at("503").description, standard);
  EXPECT_EQ(operation("revokeInvite").responses.at("503").description, "`identity_unavailable`");
  for (const char* id : {"deactivateUser", "resendInvite", "revokeInvite", "sendPasswordReset",
                         "resetUserSecondFactors"}) {
    const auto& op = operation(id);
    for (const auto& [status, response] : op.responses) {
      if (status.starts_with('2')) {
        EXPECT_TRUE(response.content.empty()) << id;
      }
    }
  }
  for (const char* name : {"UpdateUser", "Role", "UserStatus", "PresenceBeat", "ClientPresence"}) {
    EXPECT_TRUE(registry().document().component_schemas.contains(name)) << name;
  }
  EXPECT_EQ(operation("listSpacePresence").tags, std::vector<std::string>{"people"});
}

TEST(ApiRoutes, SchemasAreHeldOnceByName) {
  const auto& schemas = registry().document().component_schemas;
  for (const char* name : {"PasswordLogin", "EmailLogin", "PasskeyAssertion", "CodeInput", "InviteAccept", "AcceptKind",
                           "StepUpPassword", "NativeGrantRequest", "NativeTokenRequest", "PasskeyRegistration",
                           "Readiness", "CheckStatus", "Health", "UpdateAiSettings", "AiProviderSetting",
                           "AgentProvider", "CreateModelCredential", "ModelCredentialKind", "RotateApiKey"}) {
    EXPECT_TRUE(schemas.contains(name)) << name;
  }
  EXPECT_FALSE(operation("startLoginTotpSetup").request_body.has_value());
  EXPECT_EQ(operation("redeemNativeGrant").request_body->content.at("application/json").reference, "NativeTokenRequest");
}

}  // namespace
}  // namespace ruk::api::builders
