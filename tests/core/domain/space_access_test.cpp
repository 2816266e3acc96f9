// The space guard: the rule of every access kind over the caller's facts, and the loading half
// (who the caller is in the organisation and the space, and which spaces are gone) over both stores.
#include <gtest/gtest.h>

#include "domain_fixture.hpp"
#include "ruk/core/domain/space_access.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::domain::testing {
namespace {

using store::Role;
using store::WorkspaceRole;
using A = SpaceAccess;

constexpr std::array<SpaceAccess, 12> kAll{A::kView,          A::kViewDetails,  A::kManage,     A::kOrganisationAdmin,
                                           A::kManageMembers, A::kAdminJoin,    A::kMember,     A::kReadContent,
                                           A::kWriteContent,  A::kCancelRun,    A::kAdminContent, A::kPost};

SpaceAccessFacts facts(std::optional<Role> org_role, std::optional<WorkspaceRole> space_role, bool archived = false,
                       bool shared_import = false, bool platform_admin = false) {
  SpaceAccessFacts f;
  f.organisation_role = org_role;
  f.space_role = space_role;
  f.archived = archived;
  f.shared_import = shared_import;
  f.platform_admin = platform_admin;
  return f;
}

std::string verdict(const SpaceAccessFacts& f, SpaceAccess access) {
  auto checked = check_space_membership_access(f, access);
  return checked ? "ok" : checked.error().code();
}

struct Row {
  const char* who;
  SpaceAccessFacts facts;
  std::array<const char*, 12> expected;  // by access kind, in order
};

// Guards against any drift of the one rule every space operation relies on: who sees "not found",
// who "forbidden", which changes an archived space refuses, and the shared-import rule.
TEST(SpaceAccessRule, EveryKindForEveryKindOfCaller) {
  constexpr const char* ok = "ok";
  constexpr const char* nf = "not_found";
  constexpr const char* fb = "forbidden";
  constexpr const char* cr = "workspace_content_restricted";
  constexpr const char* am = "already_member";
  constexpr const char* ar = "workspace_archived";
  constexpr const char* si = "shared_import_admins_only";
  const std::vector<Row> rows{
      {"organisation member outside the space", facts(Role::kMember, std::nullopt),
       {nf, nf, nf, nf, nf, nf, nf, nf, nf, nf, nf, nf}},
      {"organisation admin outside the space", facts(Role::kAdmin, std::nullopt),
       {ok, ok, ok, ok, ok, ok, fb, cr, cr, cr, cr, cr}},
      {"platform admin of another organisation", facts(std::nullopt, std::nullopt, false, false, true),
       {ok, nf, nf, nf, nf, nf, nf, nf, nf, nf, nf, nf}},
      {"viewer", facts(Role::kMember, WorkspaceRole::kViewer), {ok, ok, fb, fb, fb, am, ok, ok, fb, fb, fb, ok}},
      {"editor", facts(Role::kMember, WorkspaceRole::kEditor), {ok, ok, fb, fb, fb, am, ok, ok, ok, ok, fb, ok}},
      {"space admin", facts(Role::kMember, WorkspaceRole::kAdmin), {ok, ok, ok, fb, ok, am, ok, ok, ok, ok, ok, ok}},
      {"owner and viewer", facts(Role::kOwner, WorkspaceRole::kViewer), {ok, ok, ok, ok, ok, am, ok, ok, fb, fb, fb, ok}},
      {"viewer of an archived space", facts(Role::kMember, WorkspaceRole::kViewer, true),
       {ok, ok, fb, fb, fb, am, ok, ok, fb, fb, fb, ar}},
      {"space admin of an archived space", facts(Role::kMember, WorkspaceRole::kAdmin, true),
       {ok, ok, ar, fb, ar, am, ok, ok, ar, ok, ar, ar}},
      {"organisation admin of an archived space", facts(Role::kAdmin, std::nullopt, true),
       {ok, ok, ar, ok, ar, ok, fb, cr, cr, cr, cr, cr}},
      {"space admin of a shared import space", facts(Role::kMember, WorkspaceRole::kAdmin, false, true),
       {ok, ok, ok, fb, ok, am, ok, ok, si, si, si, ok}},
      {"owner and editor of a shared import space", facts(Role::kOwner, WorkspaceRole::kEditor, false, true),
       {ok, ok, ok, ok, ok, am, ok, ok, ok, ok, fb, ok}},
  };
  for (const auto& row : rows) {
    for (std::size_t k = 0; k < kAll.size(); ++k) {
      EXPECT_EQ(verdict(row.facts, kAll[k]), row.expected[k]) << row.who << ", kind " << k;
      EXPECT_EQ(space_access_allowed(row.facts, kAll[k]), std::string(row.expected[k]) == "ok");
    }
  }
}

// Guards against a connection letting a change through on an archived space, or its write grant
// skipping the shared-import rule.
TEST(SpaceAccessRule, ConnectionGrants) {
  SpaceAccessFacts outsider = facts(std::nullopt, std::nullopt);
  outsider.connection_grant = ConnectionGrant{false, false, true, false, false};
  EXPECT_EQ(verdict(outsider, A::kWriteContent), "ok");
  EXPECT_EQ(verdict(outsider, A::kCancelRun), "ok");
  EXPECT_EQ(verdict(outsider, A::kReadContent), "not_found");
  outsider.connection_grant = ConnectionGrant{false, false, false, true, true};
  EXPECT_EQ(verdict(outsider, A::kReadContent), "ok");
  outsider.shared_import = true;
  outsider.connection_grant = ConnectionGrant{false, true, false, true, false};
  EXPECT_EQ(verdict(outsider, A::kWriteContent), "shared_import_admins_only");
  outsider.archived = true;
  outsider.shared_import = false;
  outsider.connection_grant = ConnectionGrant{true, false, true, false, false};
  EXPECT_EQ(verdict(outsider, A::kReadContent), "not_found");
  EXPECT_EQ(verdict(outsider, A::kWriteContent), "not_found");
}

class SpaceGuard : public DomainTest {};

// Guards against a deleted space, or a share space of a deleted one, staying reachable, and
// against the facts of a caller from another organisation.
TEST_P(SpaceGuard, LoadsLiveSpacesAndTheCallersFacts) {
  make_organisation("o1");
  const auto owner = make_user("o1", "u-owner", Role::kOwner);
  const auto member = make_user("o1", "u-member", Role::kMember);
  const auto space = make_space("o1", "s1");
  add_member(space, "u-member", WorkspaceRole::kEditor);

  auto loaded = require_space_access(services_, caller_of(member), "o1", "s1", A::kWriteContent);
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->facts.space_role, WorkspaceRole::kEditor);
  EXPECT_EQ(loaded->facts.organisation_role, Role::kMember);

  auto other = make_user("o1", "u-other", Role::kMember);
  other.organisation_id = "o2";
  EXPECT_EQ(code_of(require_space(services_, caller_of(other), "o1", "s1").error()), "not_found");
  other.platform_admin = true;
  auto admin_view = require_space(services_, caller_of(other), "o1", "s1");
  ASSERT_TRUE(admin_view);
  EXPECT_FALSE(admin_view->facts.organisation_role);
  EXPECT_FALSE(admin_view->facts.space_role);

  // A share space made from s1 stays visible while s1 is live and once s1 is gone for good.
  make_space("o1", "share");
  neighbours_->share_spaces.push_back({"share", "s1", "Space s1", "app", "App", "link", "si"});
  EXPECT_TRUE(require_space(services_, caller_of(owner), "o1", "share"));
  auto deleted = read_space("o1", "s1");
  deleted.deletion = store::WorkspaceDeletion{now(), "u-owner", now(), true};
  ASSERT_TRUE(services_.stores.workspace_store->mark_workspace_deleted(deleted, deleted.revision, {}).value());
  EXPECT_EQ(require_space(services_, caller_of(owner), "o1", "s1").error().message(), "space not found");
  EXPECT_EQ(require_space(services_, caller_of(owner), "o1", "share").error().message(), "space not found");
  neighbours_->share_spaces[0].parent_workspace_id = "gone";
  EXPECT_TRUE(require_space(services_, caller_of(owner), "o1", "share"));
}

TEST_P(SpaceGuard, SharedImportSpacesAreThoseThatWereEverTheDefault) {
  neighbours_->import_spaces = {{"i1", true}, {"i2", false}, {"i3", true}};
  neighbours_->default_import = "i4";
  EXPECT_EQ(shared_import_space_ids(services_, "o1").value(), (std::set<std::string>{"i1", "i3", "i4"}));
}

RUK_DOMAIN_SUITE(SpaceGuard);

}  // namespace
}  // namespace ruk::domain::testing
