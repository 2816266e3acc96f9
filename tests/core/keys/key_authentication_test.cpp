#include "ruk/core/keys/key_authentication.hpp"

#include <gtest/gtest.h>

#include "ruk/core/events/envelope.hpp"
#include "ruk/core/keys/api_key_format.hpp"
#include "ruk/core/keys/service_identity_service.hpp"
#include "support/faulty_key_stores.hpp"

namespace ruk::keys {
namespace {

struct KeyAuthenticationTest : ::testing::Test {
  testing::FaultyKeyStores stores;
  ServiceIdentityRecord si = *create_service_identity(stores, "admin", "org", "bot", std::nullopt);
  RetryClock no_wait{[] { return std::chrono::steady_clock::time_point{}; }, [](std::chrono::milliseconds) {}};

  KeyRejection rejection(std::string_view text, Instant now = ruk::now()) {
    return std::get<KeyRejection>(verify_api_key(stores, text, now, no_wait).error());
  }
};

TEST_F(KeyAuthenticationTest, Verification) {
  const MintedApiKey key = *create_api_key(stores, "admin", si, {"ci", {ApiScope::files_read}, std::nullopt});
  auto ok = verify_api_key(stores, key.text, ruk::now(), no_wait);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->id, key.record.id);

  std::string typo = key.text;
  typo[30] = typo[30] == 'a' ? 'b' : 'a';
  EXPECT_EQ(rejection(typo), KeyRejection::malformed);
  // Well formed, checksum right, unknown id.
  const std::string unknown = mint_api_key_text().text;
  EXPECT_EQ(rejection(unknown), KeyRejection::not_valid);
  // Known id, other secret: the hash decides.
  std::string body = key.text.substr(0, 20) + std::string(43, 'Q');
  EXPECT_EQ(rejection(body + api_key_checksum(body)), KeyRejection::not_valid);
  EXPECT_EQ(key_rejection_message(KeyRejection::identity_disabled), "this API key's service identity is disabled");
}

TEST_F(KeyAuthenticationTest, ExpiryAtTheCurrentMillisecond) {
  const Instant expiry = ruk::now_millis().plus(std::chrono::hours(1));
  const MintedApiKey key = *create_api_key(stores, "admin", si, {"ci", {ApiScope::files_read}, expiry});
  EXPECT_EQ(rejection(key.text, expiry), KeyRejection::expired);
  EXPECT_TRUE(verify_api_key(stores, key.text, expiry.minus(std::chrono::milliseconds(1)), no_wait).has_value());
}

TEST_F(KeyAuthenticationTest, IdentityStateAndStoreFailures) {
  EXPECT_TRUE(load_active_identity(stores, "org", si.id, no_wait).has_value());
  EXPECT_EQ(std::get<IdentityRejection>(load_active_identity(stores, "org", "nope", no_wait).error()),
            IdentityRejection::missing);
  ASSERT_TRUE(update_service_identity(stores, "admin", "org", si.id,
                                      {std::nullopt, std::nullopt, ServiceIdentityStatus::kDisabled}));
  EXPECT_EQ(std::get<IdentityRejection>(load_active_identity(stores, "org", si.id, no_wait).error()),
            IdentityRejection::disabled);
  stores.unavailable = true;
  auto failed = verify_api_key(stores, mint_api_key_text().text, ruk::now(), no_wait);
  EXPECT_TRUE(std::get<store::StoreError>(failed.error()).is_transient());
}

TEST_F(KeyAuthenticationTest, UseIsRecordedAtMostOnceAMinuteWithTheKeyOnItsEvent) {
  const MintedApiKey key = *create_api_key(stores, "admin", si, {"ci", {ApiScope::files_read}, std::nullopt});
  const Instant t0 = ruk::now_millis();
  ASSERT_TRUE(key_use_due(key.record, t0));
  record_key_use(stores, key.record, std::nullopt, t0, "203.0.113.77");
  ApiKeyRecord used = **stores.find_key_by_hash(key.record.id);
  EXPECT_EQ(used.last_used_at, t0);
  EXPECT_EQ(used.last_used_ip, "203.0.113.0/24");
  EXPECT_FALSE(key_use_due(used, t0.plus(std::chrono::seconds(59))));
  EXPECT_TRUE(key_use_due(used, t0.plus(std::chrono::seconds(60))));

  auto envelope = events::decode_event_envelope(stores.outbox().back().payload);
  ASSERT_TRUE(envelope.has_value());
  EXPECT_EQ(envelope->api_key_id, key.record.id);
  EXPECT_EQ(envelope->actor_user_id, si.id);
  EXPECT_EQ(stores.outbox().back().subject, "ruk.events.v1.api_key.used");

  record_key_use(stores, used, std::nullopt, t0.plus(std::chrono::seconds(60)), "not an address");
  EXPECT_FALSE((**stores.find_key_by_hash(key.record.id)).last_used_ip.has_value());
}

}  // namespace
}  // namespace ruk::keys
