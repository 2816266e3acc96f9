// Model credentials, AI settings and data keys: conditional writes, ordering and first-writer-wins.
#include <gtest/gtest.h>

#include <thread>

#include "memory_fixture.hpp"
#include "ruk/core/store/ai_settings_store.hpp"
#include "ruk/core/store/memory/state/vault_state.hpp"
#include "ruk/core/store/model_credential_store.hpp"
#include "ruk/core/store/vault_store.hpp"

namespace ruk::store::memory::testing {
namespace {

using Put = PutModelCredentialOutcome;
using Change = ChangeModelCredentialOutcome;

struct CredentialTest : MemoryStoreTest {
  ModelCredentialStore& mc = *stores.model_credential_store;

  std::size_t outbox_size() {
    return store->locked([](LockedStore& held) { return held.outbox().events.size(); });
  }
  static ModelCredentialRecord credential(std::string org, std::string id, std::string name,
                                          Instant updated = at_ms(1000)) {
    ModelCredentialRecord r;
    r.organisation_id = std::move(org);
    r.id = std::move(id);
    r.name = std::move(name);
    r.updated_at = updated;
    return r;
  }
  static std::vector<OutboxEvent> one_event() {
    OutboxEvent e;
    e.id = "e";
    e.subject = "s";
    return {e};
  }
  Put put(const ModelCredentialRecord& r, std::size_t cap = 100) { return *mc.put_model_credential(r, cap, one_event()); }
};

TEST_F(CredentialTest, CreationRefusesATakenNameAndTheCap) {
  EXPECT_EQ(put(credential("o", "c1", "team")), Put::inserted);
  EXPECT_EQ(put(credential("o", "c2", "team")), Put::name_taken);
  EXPECT_EQ(put(credential("o", "c1", "team")), Put::name_taken);  // an unchanged copy too
  EXPECT_EQ(put(credential("o2", "c1", "team")), Put::inserted);   // another organisation
  EXPECT_EQ(put(credential("o", "c1", "renamed")), Put::inserted); // same key, other name: replaced
  EXPECT_EQ((*mc.get_model_credential("o", "c1"))->name, "renamed");
  EXPECT_EQ(put(credential("o", "c2", "second"), 2), Put::inserted);
  EXPECT_EQ(put(credential("o", "c3", "third"), 2), Put::limit_reached);
  EXPECT_EQ(put(credential("o", "c2", "second-renamed"), 2), Put::inserted);  // a replacement adds none
  EXPECT_EQ(*mc.model_credential_count("o"), 2u);
  EXPECT_EQ(*mc.model_credential_count("o2"), 1u);
  EXPECT_EQ(*mc.model_credential_count("none"), 0u);
  EXPECT_EQ(outbox_size(), 5u);  // refusals append nothing
}

TEST_F(CredentialTest, CapHoldsUnderConcurrentCreation) {
  std::atomic<int> inserted{0};
  std::vector<std::jthread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(t) + "-" + std::to_string(i);
        if (put(credential("o", n, n), 5) == Put::inserted) ++inserted;
      }
    });
  threads.clear();
  EXPECT_EQ(inserted.load(), 5);
  EXPECT_EQ(*mc.model_credential_count("o"), 5u);
}

TEST_F(CredentialTest, ListingAndExactNameLookup) {
  put(credential("o", "b", "Alpha"));
  put(credential("o", "a", "zulu"));
  put(credential("o", "c", "alpha"));
  put(credential("o1", "0", "Alpha"));
  std::vector<std::string> ids;
  const auto listed = *mc.list_model_credentials("o");
  for (const auto& r : listed) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));  // id order, not name order
  EXPECT_EQ((*mc.find_model_credential("o", "alpha"))->id, "c");
  EXPECT_EQ((*mc.find_model_credential("o", "Alpha"))->id, "b");
  EXPECT_FALSE(mc.find_model_credential("o", "ALPHA")->has_value());
  EXPECT_FALSE(mc.find_model_credential("o", "Alph")->has_value());
  EXPECT_FALSE(mc.get_model_credential("o2", "a")->has_value());
}

TEST_F(CredentialTest, UpdateAndDeleteCompareTheExactVersion) {
  const Instant v1 = Instant::from_unix_nanos(1'000'000'001);
  const Instant v2 = v1.plus(std::chrono::seconds(1));
  put(credential("o", "c", "team", v1));
  ModelCredentialRecord next = credential("o", "c", "team", v2);
  next.last4 = "1234";
  EXPECT_EQ(*mc.update_model_credential(next, v1.minus(std::chrono::nanoseconds(1)), one_event()), Change::stale);
  EXPECT_EQ((*mc.get_model_credential("o", "c"))->updated_at, v1);
  EXPECT_EQ(*mc.update_model_credential(next, v1, one_event()), Change::written);
  EXPECT_EQ(**mc.get_model_credential("o", "c"), next);

  EXPECT_EQ(*mc.delete_model_credential(credential("o", "c", "team", v1), one_event()), Change::stale);
  EXPECT_EQ(*mc.delete_model_credential(next, one_event()), Change::written);
  EXPECT_EQ(*mc.delete_model_credential(next, one_event()), Change::stale);
  EXPECT_EQ(*mc.update_model_credential(next, v2, one_event()), Change::stale);  // deleted meanwhile
  EXPECT_FALSE(mc.get_model_credential("o", "c")->has_value());
  EXPECT_EQ(outbox_size(), 3u);
}

TEST_F(CredentialTest, AiSettingsLastWriteWins) {
  AiSettingsStore& ai = *stores.ai_settings_store;
  EXPECT_FALSE(ai.get_ai_settings("o")->has_value());
  AiSettingsRecord first;
  first.updated_by = "u1";
  first.providers = {{AiProvider::mistral, false}};
  AiSettingsRecord second;
  second.updated_by = "u2";
  second.eu_only = true;
  ASSERT_TRUE(ai.put_ai_settings("o", first, one_event()));
  ASSERT_TRUE(ai.put_ai_settings("o", second, {}));
  EXPECT_EQ(**ai.get_ai_settings("o"), second);
  EXPECT_FALSE(ai.get_ai_settings("o2")->has_value());
  EXPECT_EQ(outbox_size(), 1u);
}

TEST_F(CredentialTest, DataKeysHighestVersionAndFirstWriterWins) {
  VaultStore& vault = *stores.vault_store;
  EXPECT_FALSE(vault.get_data_key("o")->has_value());
  auto data_key = [](std::string org, std::int32_t version, std::string wrapped) {
    DataKeyRecord r;
    r.organisation_id = std::move(org);
    r.wrapped_by = "local";
    r.wrapped_key = std::move(wrapped);
    r.version = version;
    return r;
  };
  for (std::int32_t v : {2, 10, 1}) ASSERT_TRUE(vault.put_data_key(data_key("o", v, "k" + std::to_string(v))));
  ASSERT_TRUE(vault.put_data_key(data_key("o0", 99, "before")));
  ASSERT_TRUE(vault.put_data_key(data_key("o1", 99, "after")));
  EXPECT_EQ((*vault.get_data_key("o"))->version, 10);
  EXPECT_FALSE(vault.get_data_key("n")->has_value());  // sorts between organisations, holds none
  EXPECT_FALSE(vault.get_data_key("p")->has_value());  // sorts after every organisation

  const auto stored = *vault.put_data_key(data_key("o", 2, "loser"));
  EXPECT_EQ(stored.wrapped_key, "k2");
  EXPECT_EQ(store->area<VaultState>().locked([](VaultState& s) { return s.data_keys.at({"o", 2}).wrapped_key; }), "k2");
}

}  // namespace
}  // namespace ruk::store::memory::testing
