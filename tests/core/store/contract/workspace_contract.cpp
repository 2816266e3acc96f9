// Contract of WorkspaceStore and StorageUsageStore: name reservations by name key, the
// deletion, restore and removal steps with their optimistic checks, members and usage counters.
#include "contract/contract_base.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/storage_usage_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::store::testing {

class WorkspaceContract : public StoreContract {
 protected:
  WorkspaceStore& spaces() { return *stores().workspace_store; }
  WorkspaceRecord space(const std::string& id, const std::string& name, const std::string& org = "o") {
    return WorkspaceRecord{org, id, name, "", "blue", false, false, WorkspaceStatus::kActive, 1, "u",
                           now(), now(), std::nullopt, std::nullopt, std::nullopt};
  }
  WorkspaceMemberRecord member(const std::string& ws, const std::string& user, MemberType type = MemberType::kUser) {
    return WorkspaceMemberRecord{"o", ws, user, WorkspaceRole::kEditor, JoinedVia::kAdded, std::nullopt,
                                 now(), now(), type};
  }
  WorkspaceRecord deleted(const WorkspaceRecord& w, Instant purge_after) {
    WorkspaceRecord d = w;
    d.status = WorkspaceStatus::kArchived;
    d.revision = w.revision + 1;
    d.deletion = WorkspaceDeletion{now(), "u", purge_after, true};
    return d;
  }
};

TEST_P(WorkspaceContract, NamesAreReservedByNameKey) {
  auto& s = spaces();
  ASSERT_TRUE(s.create_workspace(space("w1", "Caf\xC3\xA9"), {}, {}).has_value());
  const OutboxEvent events[] = {make_event("clash")};
  RUK_EXPECT_CONFLICT(s.create_workspace(space("w2", "CAFE\xCC\x81"), {}, events), "space name");
  EXPECT_FALSE(s.get_workspace("o", "w2").value().has_value());
  EXPECT_TRUE(outbox_ids().empty());
  ASSERT_TRUE(s.create_workspace(space("w2", "Caf\xC3\xA9", "other-org"), {}, {}).has_value());
  ASSERT_TRUE(s.create_workspace(space("w1", "Caf\xC3\xA9"), {}, {}).has_value());  // same space again

  // Renaming frees the old name only for this space; a case-only rename keeps the reservation.
  WorkspaceRecord renamed = space("w1", "Menu");
  ASSERT_TRUE(s.update_workspace(renamed, std::string("Caf\xC3\xA9"), {}).has_value());
  ASSERT_TRUE(s.create_workspace(space("w3", "cafe\xCC\x81"), {}, {}).has_value());
  ASSERT_TRUE(s.update_workspace(space("w1", "MENU"), std::string("Menu"), {}).has_value());
  RUK_EXPECT_CONFLICT(s.create_workspace(space("w4", "menu"), {}, {}), "space name");
  RUK_EXPECT_CONFLICT(s.update_workspace(space("w3", "Menu"), std::string("Caf\xC3\xA9"), {}), "space name");
  EXPECT_EQ(s.list_workspaces("o").value().size(), 2u);
}

TEST_P(WorkspaceContract, DeletionRestoreAndRemovalAreOptimistic) {
  auto& s = spaces();
  const WorkspaceRecord w = space("w1", "Plans");
  ASSERT_TRUE(s.create_workspace(w, {}, {}).has_value());
  const Instant purge = now().plus(std::chrono::hours(720));
  const WorkspaceRecord marked = deleted(w, purge);
  EXPECT_FALSE(s.mark_workspace_deleted(marked, 7, {}).value());
  EXPECT_TRUE(s.mark_workspace_deleted(marked, 1, {}).value());
  EXPECT_TRUE(s.mark_workspace_deleted(marked, 1, {}).value());  // the same request again
  EXPECT_EQ(s.list_deleted_workspaces().value(), (std::vector<DeletedWorkspace>{{"o", "w1", purge}}));

  WorkspaceRecord update = marked;
  update.deletion.reset();
  update.description = "still deleted";
  ASSERT_TRUE(s.update_workspace(update, std::nullopt, {}).has_value());
  EXPECT_TRUE(s.get_workspace("o", "w1").value()->deletion.has_value());
  RUK_EXPECT_CONFLICT(s.create_workspace(space("w2", "plans"), {}, {}), "space name");

  WorkspaceRecord back = w;
  back.revision = 3;
  EXPECT_FALSE(s.restore_workspace(back, purge.plus(std::chrono::nanoseconds(1)), {}).value());
  EXPECT_TRUE(s.restore_workspace(back, purge, {}).value());
  auto restored = s.get_workspace("o", "w1").value().value();
  EXPECT_FALSE(restored.deletion.has_value());
  EXPECT_EQ(restored.revision, 3);
  EXPECT_EQ(restored.description, "still deleted");
  EXPECT_TRUE(s.restore_workspace(back, std::nullopt, {}).value());

  ASSERT_TRUE(s.mark_workspace_deleted(deleted(restored, purge), 3, {}).value());
  WorkspaceRecord renamed_mark = deleted(restored, purge);
  renamed_mark.name = "Other";
  EXPECT_FALSE(s.delete_workspace(renamed_mark, {}).value());
  const OutboxEvent events[] = {make_event("removed")};
  EXPECT_TRUE(s.delete_workspace(deleted(restored, purge), events).value());
  EXPECT_FALSE(s.get_workspace("o", "w1").value().has_value());
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"removed"});
  ASSERT_TRUE(s.create_workspace(space("w2", "plans"), {}, {}).has_value());
}

TEST_P(WorkspaceContract, MembersDefaultSpaceAndUsage) {
  auto& s = spaces();
  const WorkspaceMemberRecord members[] = {member("w1", "b"), member("w1", "a"),
                                           member("w1", "bot", MemberType::kServiceIdentity),
                                           member("w2", "a")};
  ASSERT_TRUE(s.create_workspace(space("w1", "One"), std::span(members, 3), {}).has_value());
  ASSERT_TRUE(s.put_member(std::span(members + 3, 1), {}, {}).has_value());
  EXPECT_EQ(s.count_members("o", "w1").value(), 3u);
  EXPECT_EQ(s.count_user_members("o", "w1").value(), 2u);
  auto page = s.list_members("o", "w1", PageRequest{std::nullopt, 3}).value();
  EXPECT_EQ(page.items.size(), 3u);
  EXPECT_FALSE(page.next_cursor.has_value());
  EXPECT_EQ(s.list_user_memberships("o", "a").value().size(), 2u);
  const OutboxEvent events[] = {make_event("left")};
  ASSERT_TRUE(s.remove_member("o", "w1", "ghost", events).has_value());
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"left"});
  ASSERT_TRUE(s.remove_member("o", "w1", "a", {}).has_value());
  EXPECT_FALSE(s.get_member("o", "w1", "a").value().has_value());

  ASSERT_TRUE(stores().organisation_store->create_organisation(make_organisation("o", "acme"), {}).has_value());
  EXPECT_EQ(s.ensure_default_workspace("o", "w1").value(), "w1");
  EXPECT_EQ(s.ensure_default_workspace("o", "w2").value(), "w1");
  auto missing = s.ensure_default_workspace("nope", "w1");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text(), "no organisation");

  auto& usage = *stores().storage_usage_store;
  ASSERT_TRUE(usage.add_storage_usage("o", "w2", -5, -1).has_value());
  ASSERT_TRUE(usage.add_storage_usage("o", "w1", 100, 2).has_value());
  ASSERT_TRUE(usage.add_storage_usage("o", "w1", 50, 1).has_value());
  EXPECT_EQ(usage.list_storage_usage("o").value(),
            (std::vector<StorageUsageEntry>{{"w1", 150, 3}, {"w2", -5, -1}}));
}

// Adding members never replaces one: a person already in the space makes the whole write a
// conflict, and nothing of it is stored.
TEST_P(WorkspaceContract, AddingMembersNeverReplacesOne) {
  auto& s = spaces();
  ASSERT_TRUE(s.create_workspace(space("w1", "One"), {}, {}).has_value());
  WorkspaceMemberRecord editor = member("w1", "a");
  const OutboxEvent first[] = {make_event("added-a")};
  ASSERT_TRUE(s.add_members(std::span(&editor, 1), first, {}).has_value());

  WorkspaceMemberRecord admin = member("w1", "a");
  admin.workspace_role = WorkspaceRole::kAdmin;
  const WorkspaceMemberRecord both[] = {member("w1", "b"), admin};
  const OutboxEvent second[] = {make_event("added-b"), make_event("added-a-again")};
  auto refused = s.add_members(both, second, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().is_conflict(StoreConflict::kTaken));
  EXPECT_EQ(refused.error().text(), "space member");
  EXPECT_EQ(s.get_member("o", "w1", "a").value()->workspace_role, WorkspaceRole::kEditor);
  EXPECT_FALSE(s.get_member("o", "w1", "b").value().has_value());
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"added-a"});
}

RUK_STORE_CONTRACT(WorkspaceContract);

}  // namespace ruk::store::testing
