#include "ruk/core/vault/vault.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <map>
#include <mutex>
#include <thread>

#include "ruk/core/vault/sealed_box.hpp"

namespace ruk::vault {
namespace {

// The documented behaviour of the data-key operations (first writer of an organisation and
// version wins), with switches for failures and for holding writers back to force a race.
class DataKeyTable final : public DataKeyStore {
 public:
  store::StoreResult<std::optional<DataKeyRecord>> get_data_key(const std::string& org) override {
    std::lock_guard lock(mutex_);
    ++reads;
    if (fail_reads) return fail(store::StoreError::transient("database is locked"));
    std::optional<DataKeyRecord> best;
    for (const auto& [key, record] : records) {
      if (key.first == org && (!best || record.version > best->version)) best = record;
    }
    return best;
  }
  store::StoreResult<DataKeyRecord> put_data_key(const DataKeyRecord& record) override {
    if (before_put) before_put();
    std::lock_guard lock(mutex_);
    auto [it, inserted] = records.try_emplace({record.organisation_id, record.version}, record);
    return it->second;
  }
  void set_state(const std::string& org, DataKeyState state) {
    std::lock_guard lock(mutex_);
    for (auto& [key, record] : records) {
      if (key.first == org) record.state = state;
    }
  }

  std::map<std::pair<std::string, std::int32_t>, DataKeyRecord> records;
  std::function<void()> before_put;
  bool fail_reads = false;
  int reads = 0;

 private:
  std::mutex mutex_;
};

MasterKey master(std::uint8_t fill) {
  MasterKey key;
  key.fill(fill);
  return key;
}

struct VaultFixture : ::testing::Test {
  std::atomic<std::int64_t> seconds{1000};
  std::shared_ptr<DataKeyCache> cache = std::make_shared<DataKeyCache>([this] { return seconds.load(); });
  Vault vault = new_vault(master(7), cache);
  DataKeyTable table;
};

TEST_F(VaultFixture, FirstSealCreatesOneActiveLocalKeyAndOpens) {
  auto sealed = vault.seal_for_organisation(table, "org-1", "purpose|x", "hello");
  ASSERT_TRUE(sealed.has_value()) << sealed.error().message;
  ASSERT_EQ(table.records.size(), 1U);
  const DataKeyRecord& record = table.records.begin()->second;
  EXPECT_EQ(record.version, 1);
  EXPECT_EQ(record.state, DataKeyState::active);
  EXPECT_EQ(record.wrapped_by, "local");
  EXPECT_EQ(record.wrapped_key.size(), 80U);
  EXPECT_TRUE(sealed->starts_with("v2:org-1:1:"));
  EXPECT_EQ(*vault.open_for_organisation(table, "org-1", "purpose|x", *sealed), "hello");
  EXPECT_FALSE(vault.open_for_organisation(table, "org-1", "purpose|y", *sealed).has_value());
}

TEST_F(VaultFixture, WrappedKeyIsBoundToItsOrganisation) {
  ASSERT_TRUE(vault.seal_for_organisation(table, "org-1", "ad", "v").has_value());
  const auto wrapper = LocalKeyWrapper(*AesGcmKey::from_bytes(std::string(32, '\x07')));
  const std::string wrapped = table.records.begin()->second.wrapped_key;
  EXPECT_TRUE(wrapper.unwrap_data_key("org-1", wrapped).has_value());
  EXPECT_EQ(wrapper.unwrap_data_key("org-2", wrapped).error().message, "decryption failed");
}

TEST_F(VaultFixture, OpeningRefusals) {
  EXPECT_EQ(vault.open_for_organisation(table, "org-1", "ad", "v2:org-1:1:AAAA").error().message,
            "the organisation has no data key");
  EXPECT_TRUE(table.records.empty());
  const std::string sealed = *vault.seal_for_organisation(table, "org-1", "ad", "v");
  const std::string box = sealed.substr(std::string("v2:org-1:1:").size());
  struct Case {
    std::string text;
    std::string message;  // empty: opens
  };
  const Case cases[] = {
      {"v2:org-2:1:" + box, "the value is sealed under another organisation's key"},
      {"v3:org-1:1:" + box, "not a v2 sealed value"},
      {"v2", "not a v2 sealed value"},
      {"v2:org-1:1", "not a v2 sealed value"},
      {"v2:org-1:01:" + box, ""},
      {"v2:org-1:+1:" + box, ""},
      {"v2:org-1:x:" + box, "the value is sealed under another key version"},
      {"v2:org-1:2:" + box, "the value is sealed under another key version"},
      {"v2:org-1::" + box, "the value is sealed under another key version"},
      {"v2:org-1:+-1:" + box, "the value is sealed under another key version"},
  };
  for (const Case& c : cases) {
    auto opened = vault.open_for_organisation(table, "org-1", "ad", c.text);
    if (c.message.empty()) {
      ASSERT_TRUE(opened.has_value()) << c.text;
      EXPECT_EQ(*opened, "v");
    } else {
      ASSERT_FALSE(opened.has_value()) << c.text;
      EXPECT_EQ(opened.error().message, c.message) << c.text;
    }
  }
  // A colon after the third one belongs to the box, which then does not decode.
  EXPECT_FALSE(vault.open_for_organisation(table, "org-1", "ad", "v2:org-1:1:ab:cd").has_value());
}

TEST_F(VaultFixture, CacheServesForItsLifetimeThenTheStoredStateCounts) {
  const std::string sealed = *vault.seal_for_organisation(table, "org-1", "ad", "v");
  const int reads_after_seal = table.reads;
  table.set_state("org-1", DataKeyState::disabled);
  seconds += 299;
  EXPECT_TRUE(vault.open_for_organisation(table, "org-1", "ad", sealed).has_value());
  EXPECT_EQ(table.reads, reads_after_seal);  // a hit reads no store
  seconds += 1;
  EXPECT_EQ(vault.open_for_organisation(table, "org-1", "ad", sealed).error().message,
            "the organisation's data key is disabled");
  EXPECT_FALSE(cache->get("org-1").has_value());
  table.set_state("org-1", DataKeyState::destroyed);
  EXPECT_EQ(vault.seal_for_organisation(table, "org-1", "ad", "v").error().message,
            "the organisation's data key is destroyed");
}

TEST_F(VaultFixture, ForeignWrapperAndStoreFailures) {
  DataKeyRecord foreign;
  foreign.organisation_id = "org-1";
  foreign.wrapped_by = "kms";
  foreign.wrapped_key = "x";
  table.records[{"org-1", 1}] = foreign;
  EXPECT_EQ(vault.seal_for_organisation(table, "org-1", "ad", "v").error().message,
            "the organisation's data key is wrapped by kms, not local");

  table.fail_reads = true;
  auto failed = vault.seal_for_organisation(table, "org-2", "ad", "v");
  ASSERT_FALSE(failed.has_value());
  ASSERT_TRUE(failed.error().store_error.has_value());
  EXPECT_TRUE(failed.error().store_error->is_transient());
}

TEST_F(VaultFixture, RacingFirstSealsAdoptOneKey) {
  // Both callers read "no key" before either writes.
  std::barrier both_read(2);
  table.before_put = [&] { both_read.arrive_and_wait(); };
  std::string a, b;
  std::thread t1([&] { a = *vault.seal_for_organisation(table, "org-1", "ad", "first"); });
  std::thread t2([&] { b = *vault.seal_for_organisation(table, "org-1", "ad", "second"); });
  t1.join();
  t2.join();
  table.before_put = nullptr;
  EXPECT_EQ(table.records.size(), 1U);
  // A fresh vault over the same master key must open both: both were sealed under the stored key.
  Vault restarted = new_vault(master(7));
  EXPECT_EQ(*restarted.open_for_organisation(table, "org-1", "ad", a), "first");
  EXPECT_EQ(*restarted.open_for_organisation(table, "org-1", "ad", b), "second");
}

TEST_F(VaultFixture, AnotherMasterKeyOpensNothing) {
  const std::string sealed = *vault.seal_for_organisation(table, "org-1", "ad", "v");
  Vault next_run = new_vault(master(8));
  EXPECT_EQ(next_run.open_for_organisation(table, "org-1", "ad", sealed).error().message, "decryption failed");
}

TEST(SystemKeys, KmsSettingRefusedOnlyWithAMasterKey) {
  auto with_kms = [](std::string_view name) -> std::optional<std::string> {
    if (name == "DATA_KEY_KMS_KEY_ID") return "arn:key";
    return std::nullopt;
  };
  auto refused = build_system_keys(master(1), with_kms);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "DATA_KEY_KMS_KEY_ID is set, but this build has no KMS support");
  auto random = build_system_keys(std::nullopt, with_kms);
  ASSERT_TRUE(random.has_value());
  auto keys = build_system_keys(master(1), [](std::string_view) { return std::optional<std::string>(); });
  ASSERT_TRUE(keys.has_value());
  // The system cipher is the master key itself.
  const std::string box = *seal_secret(*keys->system_cipher, "x", "ad");
  EXPECT_EQ(*open_sealed_value(*AesGcmKey::from_bytes(std::string(32, '\x01')), box, "ad"), "x");
}

}  // namespace
}  // namespace ruk::vault

#include "ruk/core/vault/in_memory_data_keys.hpp"

namespace ruk::vault {
namespace {

TEST(InMemoryDataKeys, HighestVersionAndFirstWriterWins) {
  InMemoryDataKeys keys;
  EXPECT_FALSE(keys.get_data_key("org")->has_value());
  for (std::int32_t v : {1, 10, 2}) {
    DataKeyRecord r;
    r.organisation_id = "org";
    r.version = v;
    r.wrapped_key = "k" + std::to_string(v);
    ASSERT_TRUE(keys.put_data_key(r).has_value());
  }
  DataKeyRecord other;
  other.organisation_id = "org-b";
  other.version = 99;
  ASSERT_TRUE(keys.put_data_key(other).has_value());
  EXPECT_EQ((*keys.get_data_key("org"))->version, 10);
  EXPECT_FALSE(keys.get_data_key("or")->has_value());
  DataKeyRecord late;
  late.organisation_id = "org";
  late.version = 1;
  late.wrapped_key = "late";
  EXPECT_EQ(keys.put_data_key(late)->wrapped_key, "k1");
}

// Many first seals at once settle on one stored key, and every value opens.
TEST(InMemoryDataKeys, ConcurrentFirstSealsShareOneKey) {
  InMemoryDataKeys keys;
  Vault vault = new_vault(master(3));
  std::vector<std::string> sealed(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    threads.emplace_back([&, i] { sealed[i] = *vault.seal_for_organisation(keys, "org", "ad", std::to_string(i)); });
  }
  for (auto& t : threads) t.join();
  Vault fresh = new_vault(master(3));
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    EXPECT_EQ(*fresh.open_for_organisation(keys, "org", "ad", sealed[i]), std::to_string(i));
  }
}

}  // namespace
}  // namespace ruk::vault
