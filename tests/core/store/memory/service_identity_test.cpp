// Service identities and API keys: placement, ordering, batch writes, caps and rotation.
#include <gtest/gtest.h>

#include <thread>

#include "memory_fixture.hpp"
#include "ruk/core/store/service_identity_store.hpp"

namespace ruk::store::memory::testing {
namespace {

struct ServiceIdentityTest : MemoryStoreTest {
  ServiceIdentityStore& si = *stores.service_identity_store;

  std::size_t outbox_size() {
    return store->locked([](LockedStore& held) { return held.outbox().events.size(); });
  }
  static ServiceIdentityRecord identity(std::string org, std::string id, std::string name = "bot") {
    ServiceIdentityRecord r;
    r.organisation_id = std::move(org);
    r.id = std::move(id);
    r.name = std::move(name);
    return r;
  }
  static ApiKeyRecord key(std::string id, std::string identity = "si", std::string org = "o", std::string name = "k") {
    ApiKeyRecord k;
    k.organisation_id = std::move(org);
    k.id = std::move(id);
    k.service_identity_id = std::move(identity);
    k.name = std::move(name);
    return k;
  }
  static std::vector<OutboxEvent> events(std::string subject) {
    OutboxEvent e;
    e.id = subject;
    e.subject = std::move(subject);
    return {e};
  }
  std::vector<std::string> key_ids(const std::string& org, const std::string& identity) {
    std::vector<std::string> out;
    const auto keys = *si.list_keys(org, identity);
    for (const auto& k : keys) out.push_back(k.id);
    return out;
  }
};

TEST_F(ServiceIdentityTest, IdentitiesArePlacedByOrganisationAndListedByteWise) {
  for (const char* id : {"ab", "a", "B", "b"}) ASSERT_TRUE(si.create_service_identity(identity("o", id), {}));
  ASSERT_TRUE(si.create_service_identity(identity("o2", "a"), {}));
  std::vector<std::string> ids;
  const auto listed = *si.list_service_identities("o");
  for (const auto& r : listed) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"B", "a", "ab", "b"}));
  EXPECT_TRUE(si.list_service_identities("nobody")->empty());
  EXPECT_FALSE(si.get_service_identity("o3", "a")->has_value());

  // Creating over a stored id replaces it, exactly as an update does.
  ASSERT_TRUE(si.create_service_identity(identity("o", "a", "renamed"), events("created")));
  EXPECT_EQ((*si.get_service_identity("o", "a"))->name, "renamed");
  EXPECT_EQ((*si.get_service_identity("o2", "a"))->name, "bot");
  EXPECT_EQ(si.list_service_identities("o")->size(), 4u);
  EXPECT_EQ(outbox_size(), 1u);
}

TEST_F(ServiceIdentityTest, DeletionRemovesOnlyThePassedKeysAndKeepsTheTombstone) {
  ASSERT_TRUE(si.create_service_identity(identity("o", "si"), {}));
  const std::vector<ApiKeyRecord> keys{key("k1"), key("k2"), key("k3")};
  ASSERT_TRUE(si.put_key(keys, events("put")));
  ServiceIdentityRecord gone = identity("o", "si");
  gone.status = ServiceIdentityStatus::kDeleted;
  ApiKeyRecord passed = key("k1");
  passed.name = "differs";  // only the id matters
  const std::vector<ApiKeyRecord> doomed{passed, key("k2"), key("never-stored")};
  ASSERT_TRUE(si.delete_service_identity(gone, doomed, events("deleted")));
  EXPECT_FALSE(si.find_key_by_hash("k1")->has_value());
  EXPECT_FALSE(si.find_key_by_hash("k2")->has_value());
  EXPECT_EQ(key_ids("o", "si"), std::vector<std::string>{"k3"});
  EXPECT_EQ(**si.get_service_identity("o", "si"), gone);
  EXPECT_EQ(si.list_service_identities("o")->size(), 1u);
  EXPECT_EQ(outbox_size(), 2u);

  ASSERT_TRUE(si.delete_service_identity(gone, {}, events("again")));
  EXPECT_EQ(outbox_size(), 3u);
}

TEST_F(ServiceIdentityTest, KeysAreListedByIdPerOrganisationAndIdentity) {
  const std::vector<ApiKeyRecord> keys{key("c"), key("a"), key("B"), key("b", "si", "other"), key("d", "si2"),
                                       key("a", "si", "o", "later")};
  ASSERT_TRUE(si.put_key(keys, {}));
  EXPECT_EQ(key_ids("o", "si"), (std::vector<std::string>{"B", "a", "c"}));
  EXPECT_EQ((*si.find_key_by_hash("a"))->name, "later");  // a repeated id: the later entry wins
  EXPECT_TRUE(key_ids("o", "nobody").empty());
}

TEST_F(ServiceIdentityTest, RevokeAndTouchAppendTheirEventsEvenForMissingKeys) {
  ApiKeyRecord k = key("k");
  k.last_used_ip = "10.0.0.0/24";
  ASSERT_TRUE(si.put_key(std::span(&k, 1), {}));
  ApiKeyRecord other_fields = key("k", "si", "o", "ignored");
  ASSERT_TRUE(si.touch_key(other_fields, at_ms(5000), std::nullopt, events("used")));
  const ApiKeyRecord touched = **si.find_key_by_hash("k");
  EXPECT_EQ(touched.last_used_at, at_ms(5000));
  EXPECT_FALSE(touched.last_used_ip.has_value());  // an earlier address is not kept
  EXPECT_EQ(touched.name, "k");
  ASSERT_TRUE(si.touch_key(k, at_ms(6000), "192.168.1.0/24", {}));
  EXPECT_EQ((*si.find_key_by_hash("k"))->last_used_ip, "192.168.1.0/24");

  ASSERT_TRUE(si.touch_key(key("ghost"), at_ms(1), "x", events("ghost-used")));
  EXPECT_FALSE(si.find_key_by_hash("ghost")->has_value());
  ASSERT_TRUE(si.revoke_key(k, events("revoked")));
  ASSERT_TRUE(si.revoke_key(k, events("revoked-again")));
  EXPECT_FALSE(si.find_key_by_hash("k")->has_value());
  EXPECT_EQ(outbox_size(), 4u);
}

TEST_F(ServiceIdentityTest, RotationRewritesTheOldKeyOnlyWhileItExists) {
  ASSERT_TRUE(si.put_key(std::vector{key("old")}, {}));
  ApiKeyRecord shortened = key("old");
  shortened.expires_at = at_ms(1000);
  ApiKeyRecord fresh = key("new");
  fresh.rotated_from = "old";
  ASSERT_TRUE(*si.rotate_key(fresh, shortened, events("rotated")));
  EXPECT_EQ((*si.find_key_by_hash("old"))->expires_at, at_ms(1000));
  EXPECT_EQ(key_ids("o", "si"), (std::vector<std::string>{"new", "old"}));

  ASSERT_TRUE(si.revoke_key(shortened, {}));
  ApiKeyRecord third = key("third");
  EXPECT_FALSE(*si.rotate_key(third, shortened, events("rotated-again")));
  EXPECT_FALSE(si.find_key_by_hash("old")->has_value());  // a revoked key is not brought back
  EXPECT_FALSE(si.find_key_by_hash("third")->has_value());
  EXPECT_EQ(outbox_size(), 1u);
}

// The caps hold against concurrent inserts because each counts inside the insert's critical section.
TEST_F(ServiceIdentityTest, CapsHoldUnderConcurrentInserts) {
  ServiceIdentityRecord space_own = identity("o", "space");
  space_own.workspace_id = "w1";
  ServiceIdentityRecord deleted = identity("o", "deleted");
  deleted.status = ServiceIdentityStatus::kDeleted;
  ASSERT_TRUE(si.create_service_identity(space_own, {}));
  ASSERT_TRUE(si.create_service_identity(deleted, {}));
  ASSERT_TRUE(si.put_key(std::vector{key("elsewhere", "si", "o2")}, {}));

  std::atomic<int> identities{0};
  std::atomic<int> keys{0};
  std::vector<std::jthread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        const std::string id = std::to_string(t) + "-" + std::to_string(i);
        if (*si.create_service_identity_within_limit(identity("o", id), 3, events("i" + id))) ++identities;
        if (*si.put_key_within_limit(key(id), 4, events("k" + id))) ++keys;
      }
    });
  }
  threads.clear();
  EXPECT_EQ(identities.load(), 3);  // the space's own and the deleted identity hold no place
  EXPECT_EQ(keys.load(), 4);        // a key of another organisation holds no place
  EXPECT_EQ(key_ids("o", "si").size(), 4u);
  EXPECT_EQ(outbox_size(), 7u);     // refused inserts append nothing
}

}  // namespace
}  // namespace ruk::store::memory::testing
