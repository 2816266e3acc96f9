#include "ruk/core/keys/service_identities.hpp"

#include <gtest/gtest.h>

#include "ruk/core/keys/api_key_format.hpp"

namespace ruk::keys {
namespace {

const Instant kNow = Instant::from_unix_nanos(1'700'000'000'123'456'789);

ServiceIdentityRecord identity() {
  ServiceIdentityRecord r;
  r.organisation_id = "org";
  r.id = "si-1";
  r.name = "Deploy bot";
  r.description = "ships";
  r.created_at = Instant::from_unix_millis(1);
  r.updated_at = Instant::from_unix_millis(1);
  return r;
}

TEST(ServiceIdentityKeys, ScopesAreSortedAndUnique) {
  const std::vector<ApiScope> asked = {ApiScope::files_write, ApiScope::channels_read, ApiScope::files_write};
  EXPECT_EQ(*validate_scopes(asked), (std::vector<std::string>{"channels:read", "files:write"}));
  EXPECT_EQ(validate_scopes({}).error().message, "scopes must list at least one scope");
}

TEST(ServiceIdentityKeys, MintedRecordHoldsOnlyTheHash) {
  const MintedApiKey minted = mint_api_key(identity(), {"ci", "u1", {"files:read"}, std::nullopt, "old"}, kNow);
  EXPECT_EQ(minted.record.organisation_id, "org");
  EXPECT_EQ(minted.record.service_identity_id, "si-1");
  EXPECT_EQ(minted.record.rotated_from, "old");
  EXPECT_EQ(minted.record.created_at, kNow.truncated_to_millis());
  EXPECT_EQ(minted.record.key_hash, api_key_hash(minted.text));
  EXPECT_EQ(check_api_key_text(minted.text).id, minted.record.id);
  EXPECT_FALSE(minted.record.last_used_at.has_value());
}

TEST(ServiceIdentityKeys, ExpiryIsInclusive) {
  ApiKeyRecord key;
  EXPECT_FALSE(api_key_expired(key, kNow));
  key.expires_at = kNow;
  EXPECT_TRUE(api_key_expired(key, kNow));
  key.expires_at = kNow.plus(std::chrono::nanoseconds(1));
  EXPECT_FALSE(api_key_expired(key, kNow));
}

TEST(ServiceIdentityNames, DisplayNames) {
  ServiceIdentityRecord space_identity = identity();
  space_identity.workspace_id = "w1";
  EXPECT_EQ(service_identity_display_name(space_identity, "Research"), "Flows · Research");
  EXPECT_EQ(service_identity_display_name(space_identity, std::nullopt), "Deploy bot");
  const std::string long_name(90, 'r');
  const std::string shown = service_identity_display_name(space_identity, long_name);
  EXPECT_EQ(shown, "Flows · " + std::string(72, 'r'));  // 80 characters, "·" counting once
  space_identity.share_link_id = "l1";
  EXPECT_EQ(service_identity_display_name(space_identity, "Research"), "Deploy bot");
}

TEST(ServiceIdentityUpdates, PlansAndRefusals) {
  const ServiceIdentityRecord before = identity();
  auto rename = plan_service_identity_update(before, {"  New  ", std::nullopt, ServiceIdentityStatus::kDisabled}, kNow);
  ASSERT_TRUE(rename.has_value());
  EXPECT_EQ(rename->after.name, "New");
  EXPECT_EQ(rename->changed_fields, (std::vector<std::string>{"name", "status"}));
  EXPECT_TRUE(rename->disables);
  EXPECT_EQ(rename->after.updated_at, kNow.truncated_to_millis());

  auto same = plan_service_identity_update(before, {"Deploy bot", std::optional<std::string>("ships"), std::nullopt}, kNow);
  ASSERT_TRUE(same.has_value());
  EXPECT_TRUE(same->changed_fields.empty());
  EXPECT_EQ(same->after, before);

  auto clear = plan_service_identity_update(before, {std::nullopt, std::optional<std::string>("   "), std::nullopt}, kNow);
  EXPECT_EQ(clear->changed_fields, (std::vector<std::string>{"description"}));
  EXPECT_FALSE(clear->after.description.has_value());

  ServiceIdentityRecord space_identity = before;
  space_identity.workspace_id = "w1";
  auto managed = plan_service_identity_update(space_identity, {"Other", std::nullopt, std::nullopt}, kNow);
  ASSERT_FALSE(managed.has_value());
  EXPECT_EQ(std::get<ManagedIdentityRefusal>(managed.error()).message, kManagedBySpaceMessage);
  EXPECT_TRUE(plan_service_identity_update(space_identity, {"Deploy bot", std::nullopt, ServiceIdentityStatus::kDisabled}, kNow)
                  .has_value());

  ServiceIdentityRecord link_identity = before;
  link_identity.share_link_id = "l1";
  auto link = plan_service_identity_update(link_identity, {std::nullopt, std::nullopt, ServiceIdentityStatus::kDisabled}, kNow);
  ASSERT_FALSE(link.has_value());
  EXPECT_EQ(std::get<ManagedIdentityRefusal>(link.error()).message, kManagedByAppLinkMessage);
  EXPECT_TRUE(plan_service_identity_update(link_identity, {}, kNow).has_value());

  auto too_long = plan_service_identity_update(before, {std::string(81, 'n'), std::nullopt, std::nullopt}, kNow);
  EXPECT_EQ(std::get<ValidationFailure>(too_long.error()).reason, "too_long");
}

TEST(ServiceIdentityKeys, RotationNeverMovesAnExpiryLater) {
  ApiKeyRecord open_ended;
  EXPECT_EQ(shortened_expiry(open_ended, kNow, kDefaultOverlapSeconds), kNow.plus(std::chrono::hours(24)));
  ApiKeyRecord soon;
  soon.expires_at = kNow.plus(std::chrono::hours(1));
  EXPECT_EQ(shortened_expiry(soon, kNow, kDefaultOverlapSeconds), *soon.expires_at);
  EXPECT_EQ(shortened_expiry(open_ended, kNow, 0), kNow);
}

TEST(ServiceIdentityKeys, NewestFirstKeepsTiesInStoreOrder) {
  std::vector<ApiKeyRecord> keys(3);
  keys[0].id = "A";
  keys[0].created_at = Instant::from_unix_millis(1);
  keys[1].id = "B";
  keys[1].created_at = Instant::from_unix_millis(2);
  keys[2].id = "C";
  keys[2].created_at = Instant::from_unix_millis(1);
  sort_keys_newest_first(keys);
  EXPECT_EQ(keys[0].id + keys[1].id + keys[2].id, "BAC");
}

TEST(ServiceIdentityRecords, TombstoneAndVisibility) {
  ServiceIdentityRecord r = identity();
  r.workspace_id = "w";
  const ServiceIdentityRecord t = identity_tombstone(r, kNow);
  EXPECT_EQ(t.name, "");
  EXPECT_FALSE(t.description.has_value());
  EXPECT_EQ(t.workspace_id, "w");
  EXPECT_EQ(t.status, ServiceIdentityStatus::kDeleted);
  EXPECT_FALSE(is_visible_identity(t));
  ServiceIdentityRecord scim = identity();
  scim.id = "scim";
  EXPECT_FALSE(is_visible_identity(scim));
  EXPECT_TRUE(is_visible_identity(identity()));
  EXPECT_FALSE(counts_towards_identity_cap(r));
  EXPECT_TRUE(counts_towards_identity_cap(identity()));
}

TEST(ServiceIdentityListing, SortedByLowerCaseDisplayNameKeepingStoreOrderOnTies) {
  auto named = [](std::string id, std::string name) {
    ServiceIdentityRecord r = identity();
    r.id = std::move(id);
    r.name = std::move(name);
    return r;
  };
  ServiceIdentityRecord research = named("0", "flows identity");
  research.workspace_id = "w1";
  ServiceIdentityRecord deleted = named("9", "aaa");
  deleted.status = ServiceIdentityStatus::kDeleted;
  const std::vector<ServiceIdentityRecord> records = {research, named("1", "beta"), named("2", "alpha"),
                                                      named("3", "Alpha"), named("scim", "A"), deleted};
  const auto listed = list_visible_identities(records, {{"w1", "Research"}});
  std::vector<std::string> names;
  for (const auto& item : listed) names.push_back(item.display_name);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Alpha", "beta", "Flows · Research"}));
}

TEST(ServiceIdentityActivity, EventNames) {
  EXPECT_EQ(activity_event_name("ruk.events.v1.file.trashed"), "file.trashed");
  EXPECT_EQ(activity_event_name("ruk.events.v1..x"), "x");
  EXPECT_EQ(activity_event_name("ruk.events.v1"), "");
  EXPECT_EQ(activity_event_name("file.trashed"), "file.trashed");
}

}  // namespace
}  // namespace ruk::keys

#include "ruk/core/events/envelope.hpp"
#include "ruk/core/keys/identity_activity.hpp"

namespace ruk::keys {
namespace {

TEST(ServiceIdentityActivity, KeyIdSurvivesAnEmptiedEnvelope) {
  store::AuditRecord listed;
  listed.event_id = "e1";
  listed.subject = "ruk.events.v1.file.trashed";
  listed.api_key_id = "AAAAAAAAAAAA";
  listed.target_type = "file";
  listed.target_id = "f1";
  const ServiceIdentityActivity a = activity_entry(listed);
  EXPECT_EQ(a.event, "file.trashed");
  EXPECT_EQ(a.api_key_id, "AAAAAAAAAAAA");
  EXPECT_FALSE(a.workspace_id.has_value());

  store::AuditRecord with_envelope;
  events::EventEnvelope envelope;
  envelope.api_key_id = "BBBBBBBBBBBB";
  with_envelope.envelope = events::encode_event_envelope(envelope);
  EXPECT_EQ(activity_entry(with_envelope).api_key_id, "BBBBBBBBBBBB");

  store::AuditRecord broken;
  broken.envelope = "\xff\xff\xff";
  broken.target_id = "t";
  EXPECT_FALSE(activity_entry(broken).api_key_id.has_value());
  EXPECT_EQ(activity_entry(broken).target_id, "t");
}

}  // namespace
}  // namespace ruk::keys
