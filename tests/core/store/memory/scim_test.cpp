// SCIM: settings touched by the request log, the log newest first, case-folded name claims, the
// external-id index, memberships, grants and verified domains.
#include <gtest/gtest.h>

#include <algorithm>

#include "memory_fixture.hpp"
#include "ruk/core/store/scim_store.hpp"

namespace ruk::store::memory::testing {
namespace {

ScimUserRecord user(const std::string& id, const std::string& name, std::optional<std::string> external = {}) {
  ScimUserRecord u;
  u.organisation_id = "o";
  u.id = id;
  u.user_name = name;
  u.external_id = std::move(external);
  return u;
}

ScimGroupRecord group(const std::string& id, const std::string& name) {
  ScimGroupRecord g;
  g.organisation_id = "o";
  g.id = id;
  g.display_name = name;
  return g;
}

ScimActivityRecord activity(const std::string& id, Instant at) {
  ScimActivityRecord a;
  a.organisation_id = "o";
  a.id = id;
  a.operation = "create";
  a.resource_type = "User";
  a.occurred_at = at;
  a.status = 201;
  return a;
}

OrganisationDomainRecord domain(const std::string& org, const std::string& name, std::optional<Instant> verified) {
  OrganisationDomainRecord d;
  d.organisation_id = org;
  d.domain = name;
  d.token = "token";
  d.verified_at = verified;
  return d;
}

struct ScimTest : MemoryStoreTest {
  ScimStore& scim = *stores.scim_store;
};

TEST_F(ScimTest, TheRequestLogNotesItselfInTheSettings) {
  ASSERT_TRUE(scim.record_scim_activity("o", at_ms(5), std::string("uniqueness"), activity("a", at_ms(5))));
  ScimSettingsRecord expected{"o", "uniqueness", utc->now(), at_ms(5), false, true};
  EXPECT_EQ(**scim.get_scim_config("o"), expected);
  ASSERT_TRUE(scim.record_scim_activity("o", at_ms(6), std::nullopt, activity("c", at_ms(6))));
  ASSERT_TRUE(scim.record_scim_activity("o", at_ms(6), std::nullopt, activity("b", at_ms(6))));
  expected.last_sync_error.reset();
  expected.last_sync_at = at_ms(6);
  EXPECT_EQ(**scim.get_scim_config("o"), expected);  // updated_at is the owner's alone

  std::vector<std::string> ids;
  const auto log = *scim.list_scim_activity("o", 100);
  for (const auto& a : log) ids.push_back(a.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(scim.list_scim_activity("o", 1)->front().id, "c");
  EXPECT_TRUE(scim.list_scim_activity("o", 0)->empty());
  EXPECT_TRUE(scim.list_scim_activity("other", 10)->empty());

  ScimSettingsRecord mine = expected;
  mine.enabled = true;
  ASSERT_TRUE(scim.put_scim_config(mine, events({"e1"})));
  EXPECT_EQ(**scim.get_scim_config("o"), mine);
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1"}));
}

// Names are claimed by their full Unicode lower-casing; the organisation id is kept as given.
TEST_F(ScimTest, NameClaimsFoldCaseAndHoldOneId) {
  EXPECT_EQ(*scim.claim_scim_user_name("o", "Ann.Smith", "u1"), std::nullopt);
  EXPECT_EQ(*scim.claim_scim_user_name("o", "ANN.SMITH", "u2"), "u1");
  EXPECT_EQ(*scim.claim_scim_user_name("o", "ann.smith", "u1"), std::nullopt);
  EXPECT_EQ(*scim.find_scim_user_by_name("o", "ANN.smith"), "u1");
  EXPECT_EQ(*scim.claim_scim_user_name("O", "ann.smith", "u2"), std::nullopt);  // another organisation
  EXPECT_EQ(*scim.claim_scim_user_name("o", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91\xCE\xA3", "u3"), std::nullopt);
  EXPECT_EQ(*scim.find_scim_user_by_name("o", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1\xCF\x82"), "u3");  // final sigma
  ASSERT_TRUE(scim.release_scim_user_name("o", "ann.smith", "u2"));  // not the holder
  EXPECT_EQ(*scim.find_scim_user_by_name("o", "ann.smith"), "u1");
  ASSERT_TRUE(scim.release_scim_user_name("o", "Ann.Smith", "u1"));
  EXPECT_FALSE(scim.find_scim_user_by_name("o", "ann.smith")->has_value());

  EXPECT_EQ(*scim.claim_scim_group_name("o", "Admins", "g1"), std::nullopt);
  EXPECT_EQ(*scim.claim_scim_group_name("o", "admins", "g2"), "g1");
}

TEST_F(ScimTest, PeopleKeepTheExternalIdIndexButNotTheirClaims) {
  ASSERT_TRUE(scim.put_scim_user(user("u1", "ann", "X"), std::nullopt, events({"e1"})));
  EXPECT_EQ(*scim.find_scim_user_by_external_id("o", "X"), "u1");
  EXPECT_FALSE(scim.find_scim_user_by_external_id("o", "x")->has_value());  // exact
  EXPECT_FALSE(scim.find_scim_user_by_name("o", "ann")->has_value());      // claims are the caller's
  ASSERT_TRUE(scim.put_scim_user(user("u2", "bob", "Y"), std::nullopt, {}));
  ASSERT_TRUE(scim.put_scim_user(user("u1", "ann", std::nullopt), user("u1", "ann", "X"), {}));
  EXPECT_FALSE(scim.find_scim_user_by_external_id("o", "X")->has_value());
  ASSERT_TRUE(scim.put_scim_user(user("u1", "ann", "Y"), std::nullopt, {}));  // takes Y over
  EXPECT_EQ(*scim.find_scim_user_by_external_id("o", "Y"), "u1");

  scim.claim_scim_user_name("o", "ann", "u1");
  ASSERT_TRUE(scim.change_scim_group_members("o", "g", std::vector<std::string>{"u1"}, {}, {}));
  ASSERT_TRUE(scim.delete_scim_user(user("u2", "bob", "Y"), events({"e2"})));  // Y is u1's now: stays
  EXPECT_EQ(*scim.find_scim_user_by_external_id("o", "Y"), "u1");
  ASSERT_TRUE(scim.delete_scim_user(user("u1", "ann", "Y"), events({"e3"})));
  EXPECT_FALSE(scim.find_scim_user_by_external_id("o", "Y")->has_value());
  EXPECT_FALSE(scim.find_scim_user_by_name("o", "ann")->has_value());
  EXPECT_TRUE(scim.list_scim_users("o")->empty());
  EXPECT_EQ(*scim.list_scim_user_groups("o", "u1"), (std::vector<std::string>{"g"}));  // memberships stay
  ASSERT_TRUE(scim.delete_scim_user(user("gone", "x"), events({"e4"})));
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2", "e3", "e4"}));
}

TEST_F(ScimTest, GroupsMembershipsAndGrants) {
  for (const char* id : {"g2", "g1"}) ASSERT_TRUE(scim.put_scim_group(group(id, std::string("Team ") + id), {}));
  EXPECT_EQ(scim.list_scim_groups("o")->front().id, "g1");
  scim.claim_scim_group_name("o", "Team g1", "g1");
  ASSERT_TRUE(scim.change_scim_group_members("o", "g1", std::vector<std::string>{"u2", "u1", "u3"},
                                             std::vector<std::string>{"u3", "nobody"}, {}));
  ASSERT_TRUE(scim.change_scim_group_members("o", "g2", std::vector<std::string>{"u1"}, {}, {}));
  EXPECT_EQ(*scim.list_scim_group_members("o", "g1"), (std::vector<std::string>{"u1", "u2", "u3"}));
  EXPECT_EQ(*scim.list_scim_user_groups("o", "u1"), (std::vector<std::string>{"g1", "g2"}));

  const AccessGrantRecord viewer{"o", "u1", "s1", "g1", "viewer"}, manual{"o", "u1", "s1", "manual", "admin"};
  ASSERT_TRUE(scim.change_scim_grants(std::vector{viewer, manual, AccessGrantRecord{"o", "u0", "s9", "g1", "viewer"}},
                                      {}, {}));
  AccessGrantRecord editor = viewer;
  editor.role = "editor";
  AccessGrantRecord stale_manual = manual;
  stale_manual.role = "someone else's";
  ASSERT_TRUE(scim.change_scim_grants(std::vector{editor}, std::vector{stale_manual, viewer}, {}));
  EXPECT_EQ(*scim.list_scim_user_grants("o", "u1"), std::vector<AccessGrantRecord>{editor});
  EXPECT_EQ(scim.list_scim_grants("o")->front().user_id, "u0");

  ASSERT_TRUE(scim.delete_scim_group(group("g1", "Team g1"), events({"e1"})));
  EXPECT_TRUE(scim.list_scim_group_members("o", "g1")->empty());
  EXPECT_EQ(*scim.list_scim_user_groups("o", "u1"), (std::vector<std::string>{"g2"}));
  EXPECT_EQ(scim.list_scim_user_grants("o", "u1")->size(), 1u);  // the group's grants stay
  EXPECT_EQ(*scim.claim_scim_group_name("o", "team G1", "g3"), std::nullopt);
}

TEST_F(ScimTest, DomainsAndTheVerifiedLookup) {
  ASSERT_TRUE(scim.put_organisation_domain(domain("o1", "b.example", std::nullopt), {}));
  ASSERT_TRUE(scim.put_organisation_domain(domain("o1", "a.example", at_ms(1)), {}));
  ASSERT_TRUE(scim.put_organisation_domain(domain("o2", "a.example", std::nullopt), {}));
  ASSERT_TRUE(scim.put_organisation_domain(domain("o3", "a.example", at_ms(2)), events({"e1"})));
  EXPECT_EQ(scim.list_organisation_domains("o1")->front().domain, "a.example");
  auto found = *scim.find_verified_domain_organisations("a.example");
  std::ranges::sort(found);  // the order is not part of the contract
  EXPECT_EQ(found, (std::vector<std::string>{"o1", "o3"}));
  EXPECT_TRUE(scim.find_verified_domain_organisations("A.example")->empty());
  EXPECT_TRUE(scim.find_verified_domain_organisations("b.example")->empty());
  ASSERT_TRUE(scim.put_organisation_domain(domain("o1", "b.example", at_ms(3)), {}));  // verified later
  EXPECT_EQ(*scim.find_verified_domain_organisations("b.example"), (std::vector<std::string>{"o1"}));
  ASSERT_TRUE(scim.delete_organisation_domain(domain("o1", "b.example", std::nullopt), events({"e2"})));
  ASSERT_TRUE(scim.delete_organisation_domain(domain("o1", "missing", std::nullopt), events({"e3"})));
  EXPECT_TRUE(scim.find_verified_domain_organisations("b.example")->empty());
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2", "e3"}));
}

}  // namespace
}  // namespace ruk::store::memory::testing
