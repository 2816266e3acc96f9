// App approvals with their open requests, and share links with their token index, settings and
// share spaces, including the one-shot failure of a share-space listing.
#include <gtest/gtest.h>

#include <algorithm>

#include "memory_fixture.hpp"
#include "ruk/core/store/app_approval_store.hpp"
#include "ruk/core/store/memory/fault_table.hpp"
#include "ruk/core/store/sharing_store.hpp"

namespace ruk::store::memory::testing {
namespace {

AppApprovalRecord approval(const std::string& org, const std::string& space, const std::string& app,
                           const std::string& by = "u1") {
  AppApprovalRecord r;
  r.organisation_id = org;
  r.workspace_id = space;
  r.app_id = app;
  r.approved_by = by;
  return r;
}

ShareLinkRecord link(const std::string& space, const std::string& id, const std::string& token_hash) {
  ShareLinkRecord l;
  l.organisation_id = "o";
  l.workspace_id = space;
  l.id = id;
  l.token_hash = token_hash;
  return l;
}

struct ApprovalTest : MemoryStoreTest {
  AppApprovalStore& aa = *stores.app_approval_store;
};

TEST_F(ApprovalTest, ApprovalsAndRequestsPerApp) {
  EXPECT_FALSE(aa.get_app_approval("o", "s", "notes")->has_value());
  ASSERT_TRUE(aa.put_app_approval(approval("o", "s", "notes"), events({"e1"})));
  ASSERT_TRUE(aa.put_app_approval(approval("o", "s", "notes", "u2"), events({"e2"})));
  EXPECT_EQ((*aa.get_app_approval("o", "s", "notes"))->approved_by, "u2");
  ASSERT_TRUE(aa.put_app_approval(approval("o", "s", "board"), {}));
  ASSERT_TRUE(aa.put_app_approval(approval("o", "t", "notes"), {}));
  auto listed = *aa.list_app_approvals("o", "s");
  std::vector<std::string> apps;
  for (const auto& a : listed) apps.push_back(a.app_id);
  std::ranges::sort(apps);  // the order is not part of the contract
  EXPECT_EQ(apps, (std::vector<std::string>{"board", "notes"}));
  EXPECT_TRUE(aa.list_app_approvals("o", "none")->empty());

  for (const char* request : {"r2", "r1", "r2"}) ASSERT_TRUE(aa.put_approval_request("o", "s", "notes", request));
  EXPECT_EQ(*aa.list_approval_requests("o", "s", "notes"), (std::vector<std::string>{"r1", "r2"}));
  ASSERT_TRUE(aa.delete_app_approval("o", "s", "notes", events({"e3"})));
  ASSERT_TRUE(aa.delete_app_approval("o", "s", "notes", events({"e4"})));
  EXPECT_EQ(aa.list_approval_requests("o", "s", "notes")->size(), 2u);  // requests outlive the approval
  for (const char* request : {"r1", "r2", "never"}) ASSERT_TRUE(aa.delete_approval_request("o", "s", "notes", request));
  EXPECT_TRUE(aa.list_approval_requests("o", "s", "notes")->empty());
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2", "e3", "e4"}));
}

TEST_F(ApprovalTest, PurgeTakesOnlyItsSpace) {
  for (const auto& [org, space] : {std::pair{"o", "s"}, {"o", "s2"}, {"o2", "s"}}) {
    ASSERT_TRUE(aa.put_app_approval(approval(org, space, "app"), {}));
    ASSERT_TRUE(aa.put_approval_request(org, space, "app", "r"));
  }
  ASSERT_TRUE(aa.purge_workspace_approvals("o", "s"));
  EXPECT_FALSE(aa.get_app_approval("o", "s", "app")->has_value());
  EXPECT_TRUE(aa.list_approval_requests("o", "s", "app")->empty());
  for (const auto& [org, space] : {std::pair{"o", "s2"}, {"o2", "s"}}) {
    EXPECT_TRUE(aa.get_app_approval(org, space, "app")->has_value());
    EXPECT_EQ(aa.list_approval_requests(org, space, "app")->size(), 1u);
  }
}

struct SharingTest : MemoryStoreTest {
  SharingStore& sh = *stores.sharing_store;
};

TEST_F(SharingTest, LinksAreFoundByIdSpaceAndTokenHash) {
  EXPECT_FALSE(sh.get_share_link_by_token("never-issued")->has_value());
  const ShareLinkRecord l2 = link("s", "l2", "h2");
  ASSERT_TRUE(sh.create_share_link(l2, events({"e1"})));
  ShareLinkRecord l1 = link("s", "l1", "h1");
  l1.revoked_at = at_ms(1);
  ASSERT_TRUE(sh.update_share_link(l1, events({"e2"})));  // an update of an unknown link stores it
  ASSERT_TRUE(sh.create_share_link(link("s2", "l3", "h3"), {}));
  EXPECT_EQ(**sh.get_share_link("o", "s", "l2"), l2);
  EXPECT_EQ(**sh.get_share_link_by_token("h1"), l1);
  const auto listed = *sh.list_share_links("o", "s");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], l1);  // revoked ones are listed too
  EXPECT_FALSE(sh.get_share_link("o", "s", "l3")->has_value());
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2"}));

  EXPECT_FALSE(sh.get_share_link_settings("o")->has_value());
  ShareLinkSettings settings;
  settings.require_password = true;
  ASSERT_TRUE(sh.put_share_link_settings("o", ShareLinkSettings{}, {}));
  ASSERT_TRUE(sh.put_share_link_settings("o", settings, {}));
  EXPECT_EQ(**sh.get_share_link_settings("o"), settings);
}

TEST_F(SharingTest, ShareSpacesAndTheirListingFault) {
  const ShareSpaceRecord space{"o", "share-2", "s", "app", "l9", "identity", at_ms(1)};
  ASSERT_TRUE(sh.put_share_space(space, link("share-2", "l9", "h9"), events({"e1"})));
  ASSERT_TRUE(sh.put_share_space({"o", "share-1", "s", "app", "l8", "identity", at_ms(2)}, std::nullopt, {}));
  EXPECT_EQ(**sh.get_share_space("o", "share-2"), space);
  EXPECT_TRUE(sh.get_share_link_by_token("h9")->has_value());
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1"}));  // once, with the share space

  store->with_faults_for_testing([](FaultTable& faults) { faults.arm(Fault::kShareSpaceListing); });
  const auto failed = sh.list_share_spaces("o");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), StoreError::backend("listing share spaces failed"));
  const auto listed = *sh.list_share_spaces("o");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].workspace_id, "share-1");
  EXPECT_TRUE(sh.list_share_spaces("o2")->empty());
}

}  // namespace
}  // namespace ruk::store::memory::testing
