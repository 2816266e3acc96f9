// The vault's secrets besides data keys: connection values under compare-and-set on their revision,
// app secrets deleted only over the stamp that was read, and token records that expire on read.
#include <gtest/gtest.h>

#include "memory_fixture.hpp"
#include "ruk/core/store/vault_store.hpp"

namespace ruk::store::memory::testing {
namespace {

ConnectionSecretRecord connection(const std::string& org, const std::string& space, const std::string& name,
                                  std::uint64_t revision) {
  ConnectionSecretRecord r;
  r.organisation_id = org;
  r.workspace_id = space;
  r.name = name;
  r.sealed_value = "sealed-" + std::to_string(revision);
  r.revision = revision;
  return r;
}

AppSecretRecord app_secret(const std::string& app, const std::string& name, const std::string& holder,
                           std::optional<AppSecretStamp> stamp) {
  AppSecretRecord r;
  r.organisation_id = "o";
  r.workspace_id = "s";
  r.app_id = app;
  r.name = name;
  r.holder_id = holder;
  r.stamp = std::move(stamp);
  return r;
}

struct VaultSecretsTest : MemoryStoreTest {
  VaultStore& vault = *stores.vault_store;
};

// (stored?, expected) -> written: a first value needs nothing expected; a change needs the revision.
TEST_F(VaultSecretsTest, ConnectionValuesAreWrittenOverTheRevisionRead) {
  const auto v1 = connection("o", "s", "github", 1);
  const auto v2 = connection("o", "s", "github", 2);
  EXPECT_FALSE(*vault.put_connection_secret(v1, v1, events({"refused"})));  // expected, nothing stored
  EXPECT_TRUE(*vault.put_connection_secret(v1, std::nullopt, events({"e1"})));
  EXPECT_FALSE(*vault.put_connection_secret(v2, std::nullopt, events({"refused"})));  // a value is stored
  EXPECT_FALSE(*vault.put_connection_secret(v2, connection("o", "s", "github", 7), events({"refused"})));
  EXPECT_TRUE(*vault.put_connection_secret(v2, v1, events({"e2"})));
  EXPECT_EQ(**vault.get_connection_secret("o", "s", "github"), v2);

  ASSERT_TRUE(vault.touch_connection_secret("o", "s", "github", at_ms(9)));
  ASSERT_TRUE(vault.touch_connection_secret("o", "s", "missing", at_ms(9)));
  EXPECT_EQ((*vault.get_connection_secret("o", "s", "github"))->last_used_at, at_ms(9));
  EXPECT_FALSE(vault.get_connection_secret("o", "s", "missing")->has_value());

  ASSERT_TRUE(vault.put_connection_secret(connection("o", "s", "aws", 1), std::nullopt, {}));
  ASSERT_TRUE(vault.put_connection_secret(connection("o2", "s", "aws", 1), std::nullopt, {}));
  const auto listed = *vault.list_connection_secrets("o", "s");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].name, "aws");

  EXPECT_FALSE(*vault.delete_connection_secret(v1, events({"refused"})));  // stale
  EXPECT_TRUE(*vault.delete_connection_secret(v2, events({"e3"})));
  EXPECT_FALSE(*vault.delete_connection_secret(v2, events({"refused"})));  // missing
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2", "e3"}));
}

TEST_F(VaultSecretsTest, AppSecretsAreDeletedOnlyOverTheStampRead) {
  const AppSecretStamp read{at_ms(1), "v1"};
  ASSERT_TRUE(vault.put_app_secret(app_secret("notes", "mail", "u1", read), events({"e1"})));
  ASSERT_TRUE(vault.put_app_secret(app_secret("board", "token", "u2", std::nullopt), {}));
  ASSERT_TRUE(vault.put_app_secret(app_secret("notes", "mail", "u0", std::nullopt), {}));
  std::vector<std::string> order;
  const auto listed = *vault.list_app_secrets("o", "s");
  for (const auto& r : listed) order.push_back(r.app_id + "/" + r.holder_id);
  EXPECT_EQ(order, (std::vector<std::string>{"board/u2", "notes/u0", "notes/u1"}));
  EXPECT_TRUE(vault.list_app_secrets("o2", "s")->empty());

  EXPECT_FALSE(*vault.delete_app_secret(app_secret("notes", "mail", "u1", AppSecretStamp{at_ms(1), "v0"}),
                                        events({"refused"})));
  EXPECT_FALSE(*vault.delete_app_secret(app_secret("notes", "mail", "u1", std::nullopt), events({"refused"})));
  EXPECT_TRUE(*vault.delete_app_secret(app_secret("notes", "mail", "u1", read), events({"e2"})));
  EXPECT_FALSE(vault.get_app_secret("o", "s", "notes", "mail", "u1")->has_value());
  EXPECT_TRUE(*vault.delete_app_secret(app_secret("gone", "x", "u", std::nullopt), events({"e3"})));
  EXPECT_FALSE(*vault.delete_app_secret(app_secret("gone", "x", "u", read), events({"refused"})));
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2", "e3"}));
}

TEST_F(VaultSecretsTest, TokenRecordsExpireOnReadAndStayUntilDeleted) {
  const OAuthTokenRecord token{"t", "o", "u", "google", "a", "r", utc->now().plus(std::chrono::seconds(1))};
  ASSERT_TRUE(vault.put_oauth_token(token));
  EXPECT_EQ(**vault.get_oauth_token("t"), token);
  utc->advance(std::chrono::seconds(1));
  EXPECT_FALSE(vault.get_oauth_token("t")->has_value());
  utc->advance(-std::chrono::seconds(1));
  EXPECT_TRUE(vault.get_oauth_token("t")->has_value());  // still stored
  ASSERT_TRUE(vault.delete_oauth_token("t"));
  EXPECT_FALSE(vault.get_oauth_token("t")->has_value());
}

}  // namespace
}  // namespace ruk::store::memory::testing
