// Connected drives: once-usable consents, mounts and accounts in key order, drives under
// compare-and-swap, drive states, expiring channels and cached entries, cache days and stamps.
#include <gtest/gtest.h>

#include "memory_fixture.hpp"
#include "ruk/core/store/connector_store.hpp"

namespace ruk::store::memory::testing {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

ConnectorDriveRecord drive(const std::string& org, Provider provider, const std::string& id) {
  ConnectorDriveRecord d;
  d.organisation_id = org;
  d.provider = provider;
  d.drive_id = id;
  d.name = "Drive " + id;
  d.web_url = "https://drive.example/" + id;
  return d;
}

ConnectorCachedEntry cached(const std::string& scope, const std::string& entry, Instant expires_at) {
  ConnectorCachedEntry e;
  e.organisation_id = "o";
  e.scope_key = scope;
  e.entry_key = entry;
  e.expires_at = expires_at;
  return e;
}

struct ConnectorTest : MemoryStoreTest {
  ConnectorStore& cs = *stores.connector_store;
  Instant now() { return utc->now(); }
};

TEST_F(ConnectorTest, ConsentsAreUsableOnceAndOnlyBeforeTheirExpiry) {
  ConnectorConsentRecord consent;
  consent.state_hash = "h1";
  consent.expires_at = now().plus(seconds(600));
  ASSERT_TRUE(cs.put_connector_consent(consent));
  consent.return_path = "/spaces";
  ASSERT_TRUE(cs.put_connector_consent(consent));  // replaces
  EXPECT_EQ(**cs.take_connector_consent("h1"), consent);
  EXPECT_FALSE(cs.take_connector_consent("h1")->has_value());
  EXPECT_FALSE(cs.take_connector_consent("unknown")->has_value());

  consent.state_hash = "h2";
  consent.expires_at = now();  // expired at its very instant
  ASSERT_TRUE(cs.put_connector_consent(consent));
  EXPECT_FALSE(cs.take_connector_consent("h2")->has_value());
  utc->advance(-seconds(1));
  EXPECT_FALSE(cs.take_connector_consent("h2")->has_value());  // it was dropped
}

TEST_F(ConnectorTest, ProvidersAccountsAndMounts) {
  ConnectorProviderRecord google{"o", Provider::kGoogle, true, {}, {}, {}, {}};
  ASSERT_TRUE(cs.put_connector_provider(google, events({"e1"})));
  google.enabled = false;
  ASSERT_TRUE(cs.put_connector_provider(google, events({"e2"})));
  ASSERT_TRUE(cs.put_connector_provider({"o2", Provider::kGoogle, true, {}, {}, {}, {}}, {}));
  EXPECT_EQ(*cs.list_connector_providers("o"), std::vector<ConnectorProviderRecord>{google});
  EXPECT_FALSE(cs.get_connector_provider("o", Provider::kMicrosoft)->has_value());

  EXPECT_TRUE(cs.list_connector_accounts("u")->empty());
  ASSERT_TRUE(cs.delete_connector_account("u", "a", Provider::kFake, events({"e3"})));

  for (const char* id : {"m9", "m10"}) {
    ConnectorMountRecord m;
    m.organisation_id = "o";
    m.id = id;
    ASSERT_TRUE(cs.put_mount(m, {}));
  }
  std::vector<std::string> mounts;
  const auto listed = *cs.list_mounts("o");
  for (const auto& m : listed) mounts.push_back(m.id);
  EXPECT_EQ(mounts, (std::vector<std::string>{"m10", "m9"}));
  ASSERT_TRUE(cs.delete_mount("o", "missing", events({"e4"})));
  ASSERT_TRUE(cs.delete_mount("o", "m9", {}));
  EXPECT_FALSE(cs.get_mount("o", "m9")->has_value());
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2", "e3", "e4"}));
}

// The swap compares every field: a change anywhere in the record makes it fail.
TEST_F(ConnectorTest, DrivesChangeOnlyByInsertIfAbsentAndCompareAndSwap) {
  const auto d = drive("o", Provider::kGoogle, "d1");
  EXPECT_TRUE(*cs.insert_drive_if_absent(d));
  EXPECT_FALSE(*cs.insert_drive_if_absent(drive("o", Provider::kGoogle, "d1")));
  EXPECT_FALSE(*cs.replace_drive_if_unchanged(drive("o", Provider::kGoogle, "new"), d));  // never inserts

  ConnectorDriveRecord stale = d;
  stale.web_url.reset();
  ConnectorDriveRecord next = d;
  next.state = 1;
  next.pending = DriveTransition{1, events({"later"}).front()};
  EXPECT_FALSE(*cs.replace_drive_if_unchanged(stale, next));
  EXPECT_TRUE(*cs.replace_drive_if_unchanged(d, next));
  EXPECT_FALSE(*cs.replace_drive_if_unchanged(d, next));  // d is stale now
  EXPECT_EQ(**cs.get_drive("o", Provider::kGoogle, "d1"), next);
  EXPECT_TRUE(*cs.replace_drive_if_unchanged(next, std::nullopt));
  EXPECT_FALSE(cs.get_drive("o", Provider::kGoogle, "d1")->has_value());
  EXPECT_TRUE(outbox_ids().empty());

  for (const char* id : {"b", "a"}) ASSERT_TRUE(cs.put_drive(drive("o", Provider::kGoogle, id), {}));
  ASSERT_TRUE(cs.put_drive(drive("o", Provider::kMicrosoft, "m"), {}));
  std::vector<std::string> ids;
  const auto google = *cs.list_drives("o", Provider::kGoogle);
  for (const auto& g : google) ids.push_back(g.drive_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(cs.delete_drive("o", Provider::kGoogle, "zz", events({"e1"})));
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1"}));

  // Drive states of every organisation, by organisation, then provider in declared order, then drive.
  for (const auto& [org, provider, id] : {std::tuple{"o2", Provider::kMicrosoft, "x"}, {"o", Provider::kFake, "a"},
                                          {"o", Provider::kMicrosoft, "z"}})
    ASSERT_TRUE(cs.put_drive_state({org, provider, id, {}, {}, {}, {}, {}}));
  std::vector<std::string> states;
  const auto all = *cs.list_drive_states();
  for (const auto& st : all) states.push_back(st.organisation_id + "/" + st.drive_id);
  EXPECT_EQ(states, (std::vector<std::string>{"o/z", "o/a", "o2/x"}));
  ASSERT_TRUE(cs.delete_drive_state("o", Provider::kFake, "missing"));
}

TEST_F(ConnectorTest, ChannelsAndCachedEntriesExpireOnReadButStayStored) {
  ASSERT_TRUE(cs.put_notification_channel({"ch", "o", "d", "r", now().plus(nanoseconds(1)), Provider::kGoogle}));
  EXPECT_TRUE(cs.get_notification_channel("ch")->has_value());
  utc->advance(nanoseconds(1));
  EXPECT_FALSE(cs.get_notification_channel("ch")->has_value());
  ASSERT_TRUE(cs.put_notification_channel({"ch", "o", "d", "r", now().plus(seconds(1)), Provider::kGoogle}));
  EXPECT_TRUE(cs.get_notification_channel("ch")->has_value());

  ASSERT_TRUE(cs.put_cached_entry(cached("s2", "e1", now().plus(seconds(5)))));
  ASSERT_TRUE(cs.put_cached_entry(cached("s2", "e0", now())));  // already expired
  ASSERT_TRUE(cs.put_cached_entry(cached("s1", "e1", now())));
  ASSERT_TRUE(cs.put_cached_entry(cached("s", "e1", now().plus(seconds(5)))));
  EXPECT_FALSE(cs.get_cached_entry("o", "s2", "e0")->has_value());
  EXPECT_TRUE(cs.get_cached_entry("o", "s2", "e1")->has_value());
  EXPECT_EQ(cs.list_cached_entries("o", "s2")->size(), 1u);
  EXPECT_TRUE(cs.list_cached_entries("o", "s1")->empty());
  EXPECT_EQ(*cs.list_cached_scopes("o"), (std::vector<std::string>{"s", "s1", "s2"}));  // expired ones count
  ASSERT_TRUE(cs.delete_cached_entries("o", "s"));  // not "s1" nor "s2"
  EXPECT_EQ(*cs.list_cached_scopes("o"), (std::vector<std::string>{"s1", "s2"}));
  EXPECT_TRUE(cs.list_cached_scopes("o2")->empty());
}

TEST_F(ConnectorTest, CacheDaysAndStamps) {
  using namespace std::chrono;
  const year_month_day day{year(2024), month(3), std::chrono::day(1)};
  const year_month_day next{year(2024), month(3), std::chrono::day(2)};
  for (const char* blob : {"b2", "b1"}) ASSERT_TRUE(cs.put_cache_day({day, blob, "o"}));
  ASSERT_TRUE(cs.put_cache_day({next, "b0", "o"}));
  const auto listed = *cs.list_cache_days(day);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].blob_key, "b1");
  ASSERT_TRUE(cs.delete_cache_day(day, "b1"));
  ASSERT_TRUE(cs.delete_cache_day(day, "missing"));
  EXPECT_EQ(cs.list_cache_days(day)->size(), 1u);
  EXPECT_TRUE(cs.list_cache_days(year_month_day{year(2020), month(1), std::chrono::day(1)})->empty());

  const ConnectorStampRecord stamp{"k", "v", Instant::min(), Provider::kMicrosoft};
  ASSERT_TRUE(cs.put_connector_stamp(stamp));
  EXPECT_EQ(**cs.get_connector_stamp("k"), stamp);  // whatever its instant
  EXPECT_FALSE(cs.get_connector_stamp("other")->has_value());
}

}  // namespace
}  // namespace ruk::store::memory::testing
