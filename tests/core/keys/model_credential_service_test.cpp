#include "ruk/core/keys/model_credential_service.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/faulty_key_stores.hpp"

namespace ruk::keys {
namespace {

using K = ModelCredentialKind;

struct ModelCredentialServiceTest : ::testing::Test {
  testing::FaultyKeyStores stores;
  std::set<std::string> imports = {"s1", "s2"};
  vault::AesGcmKey cipher = *vault::AesGcmKey::from_bytes(std::string(32, 'c'));
  ModelCredentialDeps deps{stores, [this](const std::string&) { return store::StoreResult<std::set<std::string>>(imports); },
                           cipher};

  CreateModelCredential request(std::string name) {
    return CreateModelCredential{std::move(name), K::anthropic_api_key, "sk-ant-123456", std::nullopt, true, {"s1", "s1"}};
  }
  static CredentialRefusal refusal(const CredentialError& e) { return std::get<CredentialRefusal>(e); }
};

TEST_F(ModelCredentialServiceTest, CreateStoresOnlySealedKeyWithOneEvent) {
  auto created = create_model_credential(deps, "u1", "org", request("team"));
  ASSERT_TRUE(created.has_value());
  EXPECT_EQ(created->workspace_ids, (std::vector<std::string>{"s1"}));
  EXPECT_EQ(created->last4, "3456");
  EXPECT_EQ(created->created_at, created->updated_at);
  EXPECT_EQ(created->sealed_key.find("sk-ant"), std::string::npos);
  EXPECT_EQ(*open_model_credential_key(cipher, *created), "sk-ant-123456");
  ASSERT_EQ(stores.outbox().size(), 1U);
  EXPECT_EQ(stores.outbox()[0].subject, "ruk.events.v1.model_credential.created");

  auto twice = create_model_credential(deps, "u1", "org", request("team"));
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(refusal(twice.error()), CredentialRefusal::name_taken);
  EXPECT_EQ(stores.outbox().size(), 1U);
}

TEST_F(ModelCredentialServiceTest, CapHoldsUnderConcurrentCreation) {
  for (int i = 0; i < 98; ++i) ASSERT_TRUE(create_model_credential(deps, "u1", "org", request("k" + std::to_string(i))));
  // Eight creations race for the last two places.
  std::atomic<int> created{0}, refused{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      auto r = create_model_credential(deps, "u1", "org", request("race" + std::to_string(i)));
      (r ? created : refused)++;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(created.load(), 2);
  EXPECT_EQ(*stores.model_credential_count("org"), 100U);
  auto full = create_model_credential(deps, "u1", "org", request("extra"));
  EXPECT_EQ(refusal(full.error()), CredentialRefusal::limit_reached);
  const auto first = stores.list_model_credentials("org")->front();
  ASSERT_TRUE(delete_model_credential(deps, "u1", "org", first.id).has_value());
  EXPECT_TRUE(create_model_credential(deps, "u1", "org", request("extra")).has_value());
}

TEST_F(ModelCredentialServiceTest, UpdatesReplaceAllButTheKeyAndNameAndAreVersioned) {
  auto created = *create_model_credential(deps, "u1", "org", request("team"));
  auto only_grants = update_model_credential(deps, "u2", "org", created.id, {std::nullopt, std::nullopt, false, {"s2"}});
  ASSERT_TRUE(only_grants.has_value());
  EXPECT_EQ(only_grants->last4, created.last4);
  EXPECT_EQ(only_grants->sealed_key, created.sealed_key);
  EXPECT_FALSE(only_grants->eu_data_zone);
  EXPECT_FALSE(only_grants->rotated_at.has_value());
  EXPECT_GT(only_grants->updated_at, created.updated_at);

  auto rotated = update_model_credential(deps, "u2", "org", created.id, {"sk-new-key-9999", std::nullopt, true, {"s2"}});
  ASSERT_TRUE(rotated.has_value());
  EXPECT_EQ(rotated->rotated_at, rotated->updated_at);
  EXPECT_EQ(rotated->rotated_by, "u2");
  EXPECT_EQ(*open_model_credential_key(cipher, *rotated), "sk-new-key-9999");

  // A dropped import space that was granted before disappears without an error.
  imports = {"s1"};
  auto dropped = update_model_credential(deps, "u2", "org", created.id, {std::nullopt, std::nullopt, false, {"s2"}});
  ASSERT_TRUE(dropped.has_value());
  EXPECT_TRUE(dropped->workspace_ids.empty());
}

TEST_F(ModelCredentialServiceTest, StaleWritesAndMissingCredentials) {
  auto created = *create_model_credential(deps, "u1", "org", request("team"));
  // A change that read the old version loses against one that wrote first.
  ModelCredentialRecord newer = created;
  newer.updated_at = created.updated_at.plus(std::chrono::milliseconds(5));
  ASSERT_EQ(*stores.update_model_credential(newer, created.updated_at, {}), store::ChangeModelCredentialOutcome::written);
  EXPECT_EQ(*stores.update_model_credential(created, created.updated_at, {}), store::ChangeModelCredentialOutcome::stale);

  ASSERT_TRUE(delete_model_credential(deps, "u1", "org", created.id).has_value());
  auto again = delete_model_credential(deps, "u1", "org", created.id);
  EXPECT_EQ(refusal(again.error()), CredentialRefusal::not_found);
  auto update_missing = update_model_credential(deps, "u1", "org", created.id, {});
  EXPECT_EQ(refusal(update_missing.error()), CredentialRefusal::not_found);
}

TEST_F(ModelCredentialServiceTest, AgentLookupNeedsAGrantToALiveImportSpace) {
  auto created = *create_model_credential(deps, "u1", "org", request("team"));
  EXPECT_TRUE((*find_agent_model_credential(deps, false, "org", "team", "s1")).has_value());
  EXPECT_FALSE((*find_agent_model_credential(deps, false, "org", "team", "s2")).has_value());
  EXPECT_FALSE((*find_agent_model_credential(deps, false, "org", "other", "s1")).has_value());
  EXPECT_FALSE((*find_agent_model_credential(deps, true, "org", "team", "s1")).has_value());
  imports = {"s2"};
  auto gone = *find_agent_model_credential(deps, false, "org", "team", "s1");
  EXPECT_FALSE(gone.has_value());
  EXPECT_EQ(credential_state(gone, true), CredentialState::not_granted);

  EXPECT_EQ(credential_state(created, true), CredentialState::ready);
  created.eu_data_zone = false;
  EXPECT_EQ(credential_state(created, true), CredentialState::outside_eu);
  EXPECT_EQ(credential_state(created, false), CredentialState::wrong_provider);
  created.kind = K::openai_api_key;
  EXPECT_EQ(credential_state(created, true), CredentialState::wrong_provider);
  EXPECT_EQ(agent_unavailable_message("team", CredentialState::not_granted),
            "this agent runs on the organisation's model credential team, which no longer exists or isn't granted "
            "to its import space");
}

}  // namespace
}  // namespace ruk::keys
