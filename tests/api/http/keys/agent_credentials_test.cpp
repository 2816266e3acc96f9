#include "ruk/api/http/keys/agent_credentials.hpp"

#include <gtest/gtest.h>

#include <boost/json/value.hpp>

#include "support/faulty_key_stores.hpp"

namespace ruk::api::keys {
namespace {

struct AgentCredentialsTest : ::testing::Test {
  ruk::keys::testing::FaultyKeyStores stores;
  vault::AesGcmKey cipher = *vault::AesGcmKey::from_bytes(std::string(32, 'a'));
  ruk::keys::ModelCredentialDeps deps{stores, [](const std::string&) {
                                        return store::StoreResult<std::set<std::string>>(std::set<std::string>{"s1"});
                                      },
                                      cipher};
  SpaceAgentFacts agent{true, "o1", "s1", true};
  ReferenceReader named(std::string name, bool fallback = false) {
    return [name, fallback]() -> Result<std::optional<CredentialReference>, ApiError> {
      return std::optional<CredentialReference>(CredentialReference{name, fallback});
    };
  }
};

TEST_F(AgentCredentialsTest, StatesAndTheRefusal) {
  ASSERT_TRUE(ruk::keys::create_model_credential(
      deps, "u1", "o1", {"team", store::ModelCredentialKind::anthropic_api_key, "sk-ant-12345678", std::nullopt, false,
                         {"s1"}}));
  auto outside = *resolve_agent_credential(deps, false, agent, named("team", true));
  ASSERT_TRUE(outside.has_value());
  EXPECT_EQ(outside->state, ruk::keys::CredentialState::outside_eu);
  EXPECT_TRUE(outside->fall_back_to_ruk);

  auto missing = *resolve_agent_credential(deps, false, agent, named("other"));
  EXPECT_EQ(missing->state, ruk::keys::CredentialState::not_granted);
  const ApiError refusal = require_agent_model_credential(*missing);
  EXPECT_EQ(refusal.status, 422);
  EXPECT_EQ(refusal.code, "agent_unavailable");
  EXPECT_EQ(refusal.details->at("reason").as_string(), "provider_not_configured");
  EXPECT_EQ(refusal.details->at("credential").as_string(), "other");

  // The Local organisation has no credentials and reads no store.
  stores.unavailable = true;
  EXPECT_EQ((*resolve_agent_credential(deps, true, agent, named("team")))->state,
            ruk::keys::CredentialState::not_granted);
  EXPECT_FALSE(resolve_agent_credential(deps, false, agent, named("team")).has_value());
}

TEST_F(AgentCredentialsTest, UnreadableReferencesShowNoCredential) {
  ReferenceReader missing_space = []() -> Result<std::optional<CredentialReference>, ApiError> {
    return fail(new_api_error(404, "not_found", "space not found"));
  };
  EXPECT_FALSE(resolve_agent_credential(deps, false, agent, missing_space)->has_value());
  ReferenceReader broken = []() -> Result<std::optional<CredentialReference>, ApiError> {
    return fail(new_api_error(503, "unavailable", "busy"));
  };
  EXPECT_EQ(resolve_agent_credential(deps, false, agent, broken).error().status, 503);
  SpaceAgentFacts own_access = agent;
  own_access.runs_on_organisation_credential = false;
  EXPECT_FALSE(resolve_agent_credential(deps, false, own_access, named("team"))->has_value());
}

}  // namespace
}  // namespace ruk::api::keys
