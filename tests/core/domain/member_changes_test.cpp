// Adding, changing and removing the members of a space, and listing them, over both stores, with an
// identity provider that lets people be added (and without one, as in the Local organisation).
#include <gtest/gtest.h>

#include "domain_fixture.hpp"
#include "ruk/core/domain/member_changes.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "scripted_provider.hpp"

namespace ruk::domain::testing {
namespace {

using store::Role;
using store::UserStatus;
using store::WorkspaceRole;

class MemberChanges : public DomainTest {
 protected:
  void SetUp() override {
    DomainTest::SetUp();
    auto provider = std::make_shared<identity::testing::ScriptedProvider>();
    provider->caps.members = true;
    services_.identity = provider;
    make_organisation("o1");
    owner_ = make_user("o1", "u-owner", Role::kOwner);
    space_ = make_space("o1", "s1", "Planning");
  }
  std::optional<WorkspaceRole> role_of(const std::string& user_id) {
    auto member = services_.stores.workspace_store->get_member("o1", "s1", user_id).value();
    if (!member) return std::nullopt;
    return member->workspace_role;
  }
  PageReader first_page() {
    return [] { return SpaceResult<store::PageRequest>(store::PageRequest{std::nullopt, 25}); };
  }

  store::UserRecord owner_;
  store::WorkspaceRecord space_;
};

// Without the provider's capability nothing is added; with it, a person is added once, and a
// second addition is "already_member" that never changes the role given first.
TEST_P(MemberChanges, APersonIsAddedOnce) {
  make_user("o1", "u2", Role::kMember);
  const Caller owner = caller_of(owner_);
  {
    auto without = services_;
    without.identity = nullptr;
    auto refused = add_space_member(without, owner, "o1", "s1", "u2", WorkspaceRole::kEditor);
    ASSERT_FALSE(refused);
    EXPECT_EQ(code_of(refused.error()), "identity");
  }
  auto added = add_space_member(services_, owner, "o1", "s1", "u2", WorkspaceRole::kEditor);
  ASSERT_TRUE(added) << code_of(added.error());
  EXPECT_EQ(added->workspace_role, WorkspaceRole::kEditor);
  auto again = add_space_member(services_, owner, "o1", "s1", "u2", WorkspaceRole::kAdmin);
  ASSERT_FALSE(again);
  EXPECT_EQ(code_of(again.error()), "already_member");
  EXPECT_EQ(role_of("u2"), WorkspaceRole::kEditor);

  make_user("o1", "u-gone", Role::kMember, UserStatus::kDeactivated);
  EXPECT_EQ(code_of(add_space_member(services_, owner, "o1", "s1", "u-gone", WorkspaceRole::kViewer).error()),
            "user_not_active");
  EXPECT_EQ(code_of(add_space_member(services_, owner, "o1", "s1", "nobody", WorkspaceRole::kViewer).error()),
            "not_found");
  // A plain member of the organisation who isn't in the space doesn't see it.
  const Caller outsider = caller_of(make_user("o1", "u3", Role::kMember));
  EXPECT_EQ(code_of(add_space_member(services_, outsider, "o1", "s1", "u2", WorkspaceRole::kViewer).error()),
            "not_found");
}

// A batch answers one result per distinct person in the order asked; who is already in keeps
// their role, and the batch as a whole never fails for them.
TEST_P(MemberChanges, ABatchReportsEachPerson) {
  make_user("o1", "u2", Role::kMember);
  make_user("o1", "u3", Role::kMember);
  add_member(space_, "u3", WorkspaceRole::kAdmin);
  make_user("o1", "u4", Role::kMember, UserStatus::kDeactivated);
  const std::vector<std::string> asked{"u2", " u2 ", "", "u3", "u4", "nobody", "u-owner"};
  auto results = add_space_members(services_, caller_of(owner_), "o1", "s1", asked, WorkspaceRole::kViewer);
  ASSERT_TRUE(results) << code_of(results.error());
  struct Expected {
    std::string user_id;
    AddMemberStatus status;
    std::optional<std::string> reason;
  } expected[] = {
      {"u2", AddMemberStatus::kAdded, std::nullopt},
      {"u3", AddMemberStatus::kAlreadyMember, std::nullopt},
      {"u4", AddMemberStatus::kNotAllowed, "user_not_active"},
      {"nobody", AddMemberStatus::kNotAllowed, "user_not_found"},
      {"u-owner", AddMemberStatus::kNotAllowed, "self_join_required"},
  };
  ASSERT_EQ(results->size(), std::size(expected));
  for (std::size_t i = 0; i < results->size(); ++i) {
    EXPECT_EQ((*results)[i].user_id, expected[i].user_id);
    EXPECT_EQ((*results)[i].status, expected[i].status) << expected[i].user_id;
    EXPECT_EQ((*results)[i].reason, expected[i].reason) << expected[i].user_id;
  }
  EXPECT_EQ(role_of("u2"), WorkspaceRole::kViewer);
  EXPECT_EQ(role_of("u3"), WorkspaceRole::kAdmin);

  std::vector<std::string> many;
  for (int i = 0; i < 51; ++i) many.push_back("p" + std::to_string(i));
  EXPECT_EQ(code_of(add_space_members(services_, caller_of(owner_), "o1", "s1", many, WorkspaceRole::kViewer).error()),
            "validation_failed");
  const std::vector<std::string> blanks{" ", ""};
  EXPECT_EQ(code_of(add_space_members(services_, caller_of(owner_), "o1", "s1", blanks, WorkspaceRole::kViewer).error()),
            "validation_failed");
}

// A member may lower their own role and leave; raising it, or touching someone else, takes the
// right to manage members.
TEST_P(MemberChanges, RolesChangeAndMembersLeave) {
  const auto editor = make_user("o1", "u2", Role::kMember);
  add_member(space_, "u2", WorkspaceRole::kEditor);
  make_user("o1", "u3", Role::kMember);
  add_member(space_, "u3", WorkspaceRole::kViewer);

  EXPECT_EQ(code_of(change_member_role(services_, caller_of(editor), "o1", "s1", "u2", WorkspaceRole::kAdmin).error()),
            "forbidden");
  EXPECT_EQ(code_of(change_member_role(services_, caller_of(editor), "o1", "s1", "u3", WorkspaceRole::kEditor).error()),
            "forbidden");
  auto lowered = change_member_role(services_, caller_of(editor), "o1", "s1", "u2", WorkspaceRole::kViewer);
  ASSERT_TRUE(lowered) << code_of(lowered.error());
  EXPECT_EQ(role_of("u2"), WorkspaceRole::kViewer);
  auto raised = change_member_role(services_, caller_of(owner_), "o1", "s1", "u3", WorkspaceRole::kAdmin);
  ASSERT_TRUE(raised) << code_of(raised.error());
  EXPECT_EQ(raised->workspace_role, WorkspaceRole::kAdmin);

  EXPECT_EQ(code_of(remove_space_member(services_, caller_of(editor), "o1", "s1", "u3").error()), "forbidden");
  ASSERT_TRUE(remove_space_member(services_, caller_of(editor), "o1", "s1", "u2"));
  EXPECT_EQ(role_of("u2"), std::nullopt);
  EXPECT_EQ(code_of(remove_space_member(services_, caller_of(owner_), "o1", "s1", "u2").error()), "not_found");

  auto listed = list_space_members(services_, caller_of(owner_), "o1", "s1", first_page());
  ASSERT_TRUE(listed) << code_of(listed.error());
  ASSERT_EQ(listed->items.size(), 1u);
  EXPECT_EQ(listed->items[0].user_id, "u3");
}

RUK_DOMAIN_SUITE(MemberChanges);

}  // namespace
}  // namespace ruk::domain::testing
