#include "ruk/core/keys/service_identity_service.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ruk/base/manual_clock.hpp"
#include "ruk/core/events/envelope.hpp"
#include "ruk/core/keys/api_key_format.hpp"
#include "ruk/events/v1/access.pb.h"
#include "support/faulty_key_stores.hpp"

namespace ruk::keys {
namespace {

struct ServiceIdentityServiceTest : ::testing::Test {
  testing::FaultyKeyStores stores;

  ServiceIdentityRecord identity(std::string name = "bot") {
    return *create_service_identity(stores, "admin", "org", name, std::nullopt);
  }
  CreateApiKey key_request(std::string name = "ci") { return {std::move(name), {ApiScope::files_read}, std::nullopt}; }
  std::vector<std::string> subjects() {
    std::vector<std::string> out;
    for (const auto& e : stores.outbox()) out.push_back(e.subject);
    return out;
  }
  static Refusal refusal(const KeysError& e) { return std::get<Refusal>(e); }
};

TEST_F(ServiceIdentityServiceTest, CreatedKeyAuthenticatesByHashOnly) {
  const ServiceIdentityRecord si = identity();
  auto minted = create_api_key(stores, "admin", si, {"  ci  ", {ApiScope::files_write, ApiScope::channels_read,
                                                               ApiScope::files_write}, std::nullopt});
  ASSERT_TRUE(minted.has_value());
  const ApiKeyRecord stored = **stores.find_key_by_hash(minted->record.id);
  EXPECT_EQ(stored.name, "ci");
  EXPECT_EQ(stored.scopes, (std::vector<std::string>{"channels:read", "files:write"}));
  EXPECT_EQ(stored.key_hash, api_key_hash(minted->text));
  EXPECT_EQ(subjects().back(), "ruk.events.v1.api_key.created");

  auto past = create_api_key(stores, "admin", si, {"x", {ApiScope::files_read}, ruk::now().minus(std::chrono::seconds(1))});
  EXPECT_EQ(std::get<ValidationFailure>(past.error()).reason, "not_in_future");
  EXPECT_EQ(std::get<ValidationFailure>(create_api_key(stores, "admin", si, {"x", {}, std::nullopt}).error()).field,
            "scopes");
  ServiceIdentityRecord space_identity = si;
  space_identity.workspace_id = "w1";
  EXPECT_EQ(refusal(create_api_key(stores, "admin", space_identity, key_request()).error()).kind, Refusal::Kind::kManagedIdentity);
}

TEST_F(ServiceIdentityServiceTest, KeyCapHoldsUnderConcurrentCreation) {
  const ServiceIdentityRecord si = identity();
  for (int i = 0; i < 18; ++i) ASSERT_TRUE(create_api_key(stores, "admin", si, key_request()).has_value());
  std::atomic<int> created{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      if (create_api_key(stores, "admin", si, key_request())) ++created;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(created.load(), 2);
  EXPECT_EQ(stores.list_keys("org", si.id)->size(), 20U);
  auto refused = create_api_key(stores, "admin", si, key_request());
  EXPECT_EQ(refusal(refused.error()).kind, Refusal::Kind::kApiKeyLimitReached);
  // Rotation is not capped.
  const std::string some_key = stores.list_keys("org", si.id)->front().id;
  EXPECT_TRUE(rotate_api_key(stores, "admin", si, some_key, {}).has_value());
}

TEST_F(ServiceIdentityServiceTest, IdentityCapCountsOnlyLiveNonSpaceIdentities) {
  std::atomic<int> created{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 30; ++i) {
        if (create_service_identity(stores, "admin", "org", "bot", std::nullopt)) ++created;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(created.load(), 100);
  auto refused = create_service_identity(stores, "admin", "org", "bot", std::nullopt);
  EXPECT_EQ(refusal(refused.error()).kind, Refusal::Kind::kServiceIdentityLimitReached);
  // The name is checked before the cap.
  EXPECT_EQ(std::get<ValidationFailure>(create_service_identity(stores, "admin", "org", " ", std::nullopt).error()).reason,
            "required");
}

TEST_F(ServiceIdentityServiceTest, RotationShortensTheOldKeyAndRecordsTheChain) {
  const ServiceIdentityRecord si = identity();
  const MintedApiKey old_key = *create_api_key(stores, "admin", si, key_request("deploy"));
  auto rotated = rotate_api_key(stores, "other-admin", si, old_key.record.id, {0, std::nullopt});
  ASSERT_TRUE(rotated.has_value());
  EXPECT_EQ(rotated->record.rotated_from, old_key.record.id);
  EXPECT_EQ(rotated->record.name, "deploy");
  EXPECT_EQ(rotated->record.created_by, "other-admin");
  const ApiKeyRecord shortened = **stores.find_key_by_hash(old_key.record.id);
  ASSERT_TRUE(shortened.expires_at.has_value());
  EXPECT_TRUE(api_key_expired(shortened, ruk::now()));
  EXPECT_EQ(refusal(rotate_api_key(stores, "admin", si, old_key.record.id, {}).error()).kind, Refusal::Kind::kApiKeyExpired);
  auto too_long = rotate_api_key(stores, "admin", si, rotated->record.id, {604'801, std::nullopt});
  EXPECT_EQ(std::get<ValidationFailure>(too_long.error()).reason, "out_of_range");
  EXPECT_EQ(subjects().back(), "ruk.events.v1.api_key.rotated");
}

TEST_F(ServiceIdentityServiceTest, AKeyRevokedDuringRotationStaysRevoked) {
  const ServiceIdentityRecord si = identity();
  const MintedApiKey key = *create_api_key(stores, "admin", si, key_request());
  const std::size_t events_before = stores.outbox().size();
  stores.before_rotate = [&] {
    ASSERT_TRUE(revoke_api_key(stores, "admin", "org", si.id, key.record.id).has_value());
  };
  auto rotated = rotate_api_key(stores, "admin", si, key.record.id, {});
  ASSERT_FALSE(rotated.has_value());
  EXPECT_EQ(refusal(rotated.error()).message, "API key not found");
  EXPECT_FALSE(stores.find_key_by_hash(key.record.id)->has_value());
  EXPECT_EQ(stores.list_keys("org", si.id)->size(), 0U);
  EXPECT_EQ(stores.outbox().size(), events_before + 1);  // only the revocation's event
}

TEST_F(ServiceIdentityServiceTest, RevocationAndLookups) {
  const ServiceIdentityRecord si = identity();
  const ServiceIdentityRecord other = identity("other");
  const MintedApiKey key = *create_api_key(stores, "admin", si, key_request());
  EXPECT_EQ(refusal(revoke_api_key(stores, "admin", "org", other.id, key.record.id).error()).message, "API key not found");
  ASSERT_TRUE(revoke_api_key(stores, "admin", "org", si.id, key.record.id).has_value());
  EXPECT_EQ(refusal(revoke_api_key(stores, "admin", "org", si.id, key.record.id).error()).kind, Refusal::Kind::kNotFound);
  EXPECT_EQ(refusal(require_service_identity(stores, "org", "scim").error()).message, "service identity not found");
  // SCIM tokens are keys of the reserved identity "scim": revocable through its id, not another's.
  store::ServiceIdentityRecord scim;
  scim.organisation_id = "org";
  scim.id = "scim";
  const MintedApiKey token = mint_api_key(scim, {"scim", std::nullopt, {"scim"}, std::nullopt, std::nullopt}, ruk::now());
  ASSERT_TRUE(stores.put_key(std::span(&token.record, 1), {}).has_value());
  EXPECT_EQ(refusal(revoke_api_key(stores, "admin", "org", si.id, token.record.id).error()).kind, Refusal::Kind::kNotFound);
  EXPECT_TRUE(revoke_api_key(stores, "admin", "org", "scim", token.record.id).has_value());
  stores.unavailable = true;
  EXPECT_TRUE(std::get<store::StoreError>(require_service_identity(stores, "org", si.id).error()).is_transient());
}

TEST_F(ServiceIdentityServiceTest, UpdateDisablesOnceAndReportsTheChange) {
  const ServiceIdentityRecord si = identity();
  int cancelled = 0;
  auto disabled = update_service_identity(stores, "admin", "org", si.id, {std::nullopt, std::nullopt,
                                                                          ServiceIdentityStatus::kDisabled},
                                          [&](const ServiceIdentityRecord&) { ++cancelled; });
  ASSERT_TRUE(disabled.has_value());
  EXPECT_EQ(cancelled, 1);
  auto envelope = events::decode_event_envelope(stores.outbox().back().payload);
  const auto* updated = envelope->payload->get<events::PayloadKind::service_identity_updated>();
  ASSERT_NE(updated, nullptr);
  EXPECT_EQ(updated->status(), "disabled");
  ASSERT_EQ(updated->changed_fields_size(), 1);
  const std::size_t events_before = stores.outbox().size();
  ASSERT_TRUE(update_service_identity(stores, "admin", "org", si.id, {}, [&](const auto&) { ++cancelled; }));
  EXPECT_EQ(stores.outbox().size(), events_before);
  EXPECT_EQ(cancelled, 1);
}

TEST_F(ServiceIdentityServiceTest, DeletionRemovesKeysLeavesATombstoneAndPublishesOnce) {
  const ServiceIdentityRecord si = identity();
  const MintedApiKey a = *create_api_key(stores, "admin", si, key_request());
  const MintedApiKey b = *create_api_key(stores, "admin", si, key_request());
  std::vector<std::string> order;
  DeletionHooks hooks;
  hooks.cancel_work = [&](const ServiceIdentityRecord&) { order.push_back("cancel"); };
  hooks.leave_spaces = [&](const ServiceIdentityRecord&, std::string_view) -> store::StoreResult<void> {
    order.push_back("leave");
    return {};
  };
  ASSERT_TRUE(delete_service_identity(stores, "admin", "org", si.id, hooks).has_value());
  EXPECT_EQ(order, (std::vector<std::string>{"cancel", "leave"}));
  EXPECT_FALSE(stores.find_key_by_hash(a.record.id)->has_value());
  EXPECT_FALSE(stores.find_key_by_hash(b.record.id)->has_value());
  const ServiceIdentityRecord tombstone = **stores.get_service_identity("org", si.id);
  EXPECT_EQ(tombstone.status, ServiceIdentityStatus::kDeleted);
  EXPECT_EQ(tombstone.name, "");
  EXPECT_EQ(subjects().back(), "ruk.events.v1.service_identity.deleted");
  EXPECT_EQ(refusal(delete_service_identity(stores, "admin", "org", si.id, hooks).error()).kind, Refusal::Kind::kNotFound);
}

// Once the keys are gone and the identity is marked deleted, a later failure is not reported.
TEST_F(ServiceIdentityServiceTest, DeletionCompletesPastAFailedSpaceRemoval) {
  const ServiceIdentityRecord si = identity();
  DeletionHooks hooks;
  hooks.leave_spaces = [](const ServiceIdentityRecord&, std::string_view) -> store::StoreResult<void> {
    return fail(store::StoreError::transient("busy"));
  };
  ASSERT_TRUE(delete_service_identity(stores, "admin", "org", si.id, hooks).has_value());
  EXPECT_EQ((**stores.get_service_identity("org", si.id)).name, "");
  EXPECT_EQ(subjects().back(), "ruk.events.v1.service_identity.deleted");
}

TEST_F(ServiceIdentityServiceTest, ManagedIdentitiesRefuseDeletion) {
  ServiceIdentityRecord link = identity();
  link.share_link_id = "l1";
  ASSERT_TRUE(stores.update_service_identity(link, {}).has_value());
  auto refused = delete_service_identity(stores, "admin", "org", link.id, {});
  EXPECT_EQ(refusal(refused.error()).message, kManagedByAppLinkMessage);

  ServiceIdentityRecord space = identity();
  space.workspace_id = "w1";
  ASSERT_TRUE(stores.update_service_identity(space, {}).has_value());
  DeletionHooks hooks;
  hooks.triggers_running_as = [](const ServiceIdentityRecord&) { return store::StoreResult<std::int64_t>(2); };
  auto in_use = delete_service_identity(stores, "admin", "org", space.id, hooks);
  EXPECT_EQ(refusal(in_use.error()).kind, Refusal::Kind::kIdentityInUse);
  EXPECT_EQ(refusal(in_use.error()).trigger_count, 2);
}

// Guards against a change reading the process's clock instead of the area's: records and events
// take the injected time.
TEST_F(ServiceIdentityServiceTest, ChangesTakeTheirTimeFromTheInjectedClock) {
  ManualClock clock(Instant::from_unix_seconds(1'000'000));
  auto si = create_service_identity(stores, "admin", "org", "bot", std::nullopt, clock);
  ASSERT_TRUE(si.has_value());
  EXPECT_EQ(si->created_at, clock.now());
  clock.advance(std::chrono::minutes(5));
  auto minted = create_api_key(stores, "admin", *si, key_request(), clock);
  ASSERT_TRUE(minted.has_value());
  EXPECT_EQ(minted->record.created_at, clock.now());
  clock.advance(std::chrono::minutes(5));
  auto rotated = rotate_api_key(stores, "admin", *si, minted->record.id, {}, clock);
  ASSERT_TRUE(rotated.has_value());
  EXPECT_EQ(rotated->record.created_at, clock.now());
  for (const store::OutboxEvent& e : stores.outbox()) EXPECT_LE(e.created_at, clock.now()) << e.subject;
  EXPECT_EQ(stores.outbox().back().created_at, clock.now());
}

}  // namespace
}  // namespace ruk::keys
