// Organisations, users, spaces, members, storage usage, audit and data exports beyond the shared
// contract suites.
#include <gtest/gtest.h>

#include "memory_fixture.hpp"
#include "record_builders.hpp"
#include "ruk/core/store/audit_store.hpp"
#include "ruk/core/store/data_export_store.hpp"
#include "ruk/core/store/memory/state/ledger_state.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/storage_usage_store.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::store::memory::testing {
namespace {

using store::testing::make_organisation;
using store::testing::make_user;

using OrganisationTest = MemoryStoreTest;

// The login configuration is compared whole, list order included.
TEST_F(OrganisationTest, SwapLoginConfigComparesListsInOrder) {
  auto org = make_organisation("o", "acme");
  org.login_config.allowed_domains = {"a.example", "b.example"};
  ASSERT_TRUE(stores.organisation_store->create_organisation(org, {}));
  auto reordered = org.login_config;
  std::swap(reordered.allowed_domains[0], reordered.allowed_domains[1]);
  auto replacement = org.login_config;
  replacement.mfa_required = true;
  EXPECT_FALSE(*stores.organisation_store->swap_login_config("o", reordered, replacement, at_ms(5), events({"e1"})));
  EXPECT_TRUE(outbox_ids().empty());
  EXPECT_TRUE(*stores.organisation_store->swap_login_config("o", org.login_config, replacement, at_ms(5), events({"e2"})));
  auto stored = **stores.organisation_store->get_organisation("o");
  EXPECT_TRUE(stored.login_config.mfa_required);
  EXPECT_EQ(stored.updated_at, at_ms(5));
  auto missing = stores.organisation_store->swap_login_config("x", org.login_config, replacement, at_ms(5), {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), StoreError::backend("organisation missing"));
}

// Lookups by issuer and identity; an identity change of organisation, id or email is refused early.
TEST_F(OrganisationTest, IssuerIdentityAndImmutableKeys) {
  auto org = make_organisation("o", "acme");
  org.issuer_org_id = "idp-org";
  ASSERT_TRUE(stores.organisation_store->create_organisation(org, {}));
  ASSERT_TRUE(stores.organisation_store->create_organisation(make_organisation("p", "other"), {}));
  EXPECT_EQ((*stores.organisation_store->find_organisation_by_issuer("idp-org"))->id, "o");
  EXPECT_FALSE(*stores.organisation_store->find_organisation_by_issuer("nope"));

  auto user = make_user("o", "u2", "a@x");
  user.identity = UserIdentity{"iss", "sub"};
  auto other = make_user("p", "u1", "a@x");
  other.identity = user.identity;
  ASSERT_TRUE(stores.user_store->create_user(user, {}));
  ASSERT_TRUE(stores.user_store->create_user(other, {}));
  auto refs = *stores.user_store->find_users_by_identity(UserIdentity{"iss", "sub"});
  EXPECT_EQ(refs.size(), 2u);

  auto moved = user;
  moved.email_lower = "b@x";
  auto refused = stores.user_store->update_user(user, moved, events({"e"}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), StoreError::backend("a user's organisation, id and email cannot change"));
  EXPECT_TRUE(outbox_ids().empty());
}

using SpaceTest = MemoryStoreTest;

WorkspaceRecord space(std::string id, std::string name, std::string org = "o") {
  WorkspaceRecord w;
  w.organisation_id = std::move(org);
  w.id = std::move(id);
  w.name = std::move(name);
  w.revision = 1;
  return w;
}

WorkspaceMemberRecord member(std::string space_id, std::string user, MemberType type = MemberType::kUser) {
  WorkspaceMemberRecord m;
  m.organisation_id = "o";
  m.workspace_id = std::move(space_id);
  m.user_id = std::move(user);
  m.member_type = type;
  return m;
}

WorkspaceRecord marked(WorkspaceRecord w, std::int64_t purge_ms) {
  w.deletion = WorkspaceDeletion{at_ms(1), "admin", at_ms(purge_ms), true};
  w.revision += 1;
  return w;
}

// Names clash by NFC form lower-cased, per organisation, nothing trimmed.
TEST_F(SpaceTest, NamesAreUniqueByNormalisedKey) {
  auto& spaces = *stores.workspace_store;
  ASSERT_TRUE(spaces.create_workspace(space("w1", "Caf\xC3\xA9"), {}, {}));
  auto clash = spaces.create_workspace(space("w2", "CAFE\xCC\x81"), {}, events({"e"}));
  ASSERT_FALSE(clash);
  EXPECT_EQ(clash.error(), StoreError::conflict("space name"));
  EXPECT_TRUE(outbox_ids().empty());
  EXPECT_TRUE(spaces.create_workspace(space("w2", "Caf\xC3\xA9 "), {}, {}));
  EXPECT_TRUE(spaces.create_workspace(space("w1", "Caf\xC3\xA9", "o2"), {}, {}));
  EXPECT_TRUE(spaces.create_workspace(space("w1", "Caf\xC3\xA9"), {}, {}));  // its own name again
}

// Renaming with the previous name frees it; without one the index is left alone.
TEST_F(SpaceTest, RenamesMoveTheNameOnlyWithThePreviousName) {
  auto& spaces = *stores.workspace_store;
  ASSERT_TRUE(spaces.create_workspace(space("w1", "A"), {}, {}));
  ASSERT_TRUE(spaces.create_workspace(space("w9", "Taken"), {}, {}));
  ASSERT_TRUE(spaces.update_workspace(space("w1", "Taken"), std::nullopt, {}));  // unchecked
  EXPECT_FALSE(spaces.create_workspace(space("w2", "a"), {}, {}));
  EXPECT_FALSE(spaces.update_workspace(space("w1", "taken"), "A", {}));
  ASSERT_TRUE(spaces.update_workspace(space("w1", "B"), "A", {}));
  EXPECT_TRUE(spaces.create_workspace(space("w2", "a"), {}, {}));
  EXPECT_FALSE(spaces.create_workspace(space("w3", "b"), {}, {}));
}

// An update never clears a deletion; reads answer spaces marked deleted.
TEST_F(SpaceTest, UpdateKeepsAStoredDeletion) {
  auto& spaces = *stores.workspace_store;
  ASSERT_TRUE(spaces.create_workspace(space("w1", "A"), {}, {}));
  ASSERT_TRUE(*spaces.mark_workspace_deleted(marked(space("w1", "A"), 100), 1, {}));
  ASSERT_TRUE(spaces.update_workspace(space("w1", "A"), std::nullopt, {}));
  EXPECT_TRUE((*spaces.get_workspace("o", "w1"))->deletion);
  EXPECT_EQ(spaces.list_workspaces("o")->size(), 1u);
}

// Marks need the current revision and a known space; a repeat of an applied mark answers true.
TEST_F(SpaceTest, MarkChecksRevision) {
  auto& spaces = *stores.workspace_store;
  ASSERT_TRUE(spaces.create_workspace(space("w1", "A"), {}, {}));
  EXPECT_FALSE(*spaces.mark_workspace_deleted(marked(space("w1", "A"), 100), 7, events({"e"})));
  EXPECT_FALSE(*spaces.mark_workspace_deleted(marked(space("nope", "A"), 100), 1, events({"e"})));
  EXPECT_FALSE(*spaces.mark_workspace_deleted(space("w1", "A"), 1, events({"e"})));
  EXPECT_TRUE(outbox_ids().empty());
  EXPECT_FALSE((*spaces.get_workspace("o", "w1"))->deletion);
  ASSERT_TRUE(*spaces.mark_workspace_deleted(marked(space("w1", "A"), 100), 1, events({"m1"})));
  EXPECT_FALSE(*spaces.mark_workspace_deleted(marked(space("w1", "A"), 200), 1, events({"m2"})));
  EXPECT_EQ(*spaces.list_deleted_workspaces(), (std::vector<DeletedWorkspace>{{"o", "w1", at_ms(100)}}));
}

// A mark cut short after its record is finished by repeating it; each event stands once.
TEST_F(SpaceTest, InterruptedMarkIsFinishedByARepeat) {
  auto& spaces = *stores.workspace_store;
  ASSERT_TRUE(spaces.create_workspace(space("w1", "A"), {}, {}));
  store->with_faults_for_testing([](FaultTable& f) { f.arm(Fault::kMarkWorkspaceDeleted); });
  auto mark = marked(space("w1", "A"), 100);
  auto cut = spaces.mark_workspace_deleted(mark, 1, events({"m1", "m2"}));
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), StoreError::backend("stopped after the deletion's record"));
  EXPECT_TRUE((*spaces.get_workspace("o", "w1"))->deletion);
  EXPECT_TRUE(spaces.list_deleted_workspaces()->empty());
  EXPECT_TRUE(outbox_ids().empty());

  EXPECT_TRUE(*spaces.mark_workspace_deleted(mark, 1, events({"m1", "m2"})));
  EXPECT_TRUE(*spaces.mark_workspace_deleted(mark, 1, events({"m1", "m2"})));
  EXPECT_EQ(spaces.list_deleted_workspaces()->size(), 1u);
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"m1", "m2"}));
}

// The injected record is taken by the next mark and stored first.
TEST_F(SpaceTest, InjectedRecordIsStoredByTheNextMark) {
  auto& spaces = *stores.workspace_store;
  ASSERT_TRUE(spaces.create_workspace(space("w1", "A"), {}, {}));
  auto injected = space("w1", "A");
  injected.revision = 5;
  store->with_faults_for_testing([&](FaultTable& f) { f.inject(Fault::kMarkWorkspaceDeleted, injected); });
  EXPECT_FALSE(*spaces.mark_workspace_deleted(marked(space("w1", "A"), 100), 1, {}));
  EXPECT_EQ((*spaces.get_workspace("o", "w1"))->revision, 5u);
  store->with_faults_for_testing([](FaultTable& f) { EXPECT_FALSE(f.injected(Fault::kMarkWorkspaceDeleted)); });
}

// A delete cut short is settled by the next listing, which records its events once.
TEST_F(SpaceTest, InterruptedDeleteIsSettledByTheListing) {
  auto& spaces = *stores.workspace_store;
  ASSERT_TRUE(spaces.create_workspace(space("w1", "A"), {}, {}));
  auto mark = marked(space("w1", "A"), 100);
  ASSERT_TRUE(*spaces.mark_workspace_deleted(mark, 1, {}));
  auto renamed = mark;
  renamed.name = "B";
  EXPECT_FALSE(*spaces.delete_workspace(renamed, {}));
  EXPECT_FALSE(*spaces.delete_workspace(marked(space("w1", "A"), 101), {}));

  store->with_faults_for_testing([](FaultTable& f) { f.arm(Fault::kDeleteWorkspace); });
  auto cut = spaces.delete_workspace(mark, events({"d1"}));
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), StoreError::backend("stopped after removing the record"));
  EXPECT_FALSE(*spaces.get_workspace("o", "w1"));
  EXPECT_TRUE(outbox_ids().empty());
  EXPECT_TRUE(spaces.list_deleted_workspaces()->empty());
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"d1"});
  EXPECT_TRUE(spaces.list_deleted_workspaces()->empty());
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"d1"});
  EXPECT_TRUE(spaces.create_workspace(space("w2", "a"), {}, {}));  // the name went with it
}

// A restore cut short is settled by the listing with the restore's events; restores need the purge time.
TEST_F(SpaceTest, RestoreNeedsThePurgeTimeAndIsSettledWhenCutShort) {
  auto& spaces = *stores.workspace_store;
  ASSERT_TRUE(spaces.create_workspace(space("w1", "A"), {}, {}));
  auto mark = marked(space("w1", "A"), 100);
  ASSERT_TRUE(*spaces.mark_workspace_deleted(mark, 1, {}));
  EXPECT_FALSE(*spaces.restore_workspace(space("w1", "A"), at_ms(99), {}));
  EXPECT_FALSE(*spaces.restore_workspace(space("w1", "A"), std::nullopt, {}));

  store->with_faults_for_testing([](FaultTable& f) { f.arm(Fault::kRestoreWorkspace); });
  auto restored = space("w1", "A");
  restored.revision = 9;
  restored.status = WorkspaceStatus::kArchived;
  auto cut = spaces.restore_workspace(restored, at_ms(100), events({"r1"}));
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), StoreError::backend("stopped after the restore's record"));
  auto live = **spaces.get_workspace("o", "w1");
  EXPECT_FALSE(live.deletion);
  EXPECT_EQ(live.revision, 9);
  EXPECT_TRUE(spaces.list_deleted_workspaces()->empty());
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"r1"});
  EXPECT_FALSE(*spaces.delete_workspace(mark, {}));
  // A live space restores with no expected purge time, taking the given revision and status.
  EXPECT_TRUE(*spaces.restore_workspace(space("w1", "A"), std::nullopt, {}));
  EXPECT_EQ((*spaces.get_workspace("o", "w1"))->revision, 1u);
}

// get_workspace fails while the counter is above zero, then reads again.
TEST_F(SpaceTest, GetWorkspaceFailuresCountDown) {
  auto& spaces = *stores.workspace_store;
  ASSERT_TRUE(spaces.create_workspace(space("w1", "A"), {}, {}));
  store->with_faults_for_testing([](FaultTable& f) { f.arm(Fault::kGetWorkspace, {.calls = 2}); });
  for (int i = 0; i < 2; ++i) {
    auto failed = spaces.get_workspace("o", "w1");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), StoreErrorKind::kBackend);
    EXPECT_EQ(failed.error().text(), "store unavailable");
    EXPECT_TRUE(failed.error().is_transient());
  }
  EXPECT_TRUE(spaces.get_workspace("o", "w1")->has_value());
}

// The default space is set once; an unknown organisation is an error.
TEST_F(SpaceTest, DefaultSpaceIsSetOnce) {
  ASSERT_TRUE(stores.organisation_store->create_organisation(make_organisation("o", "acme"), {}));
  EXPECT_EQ(*stores.workspace_store->ensure_default_workspace("o", "w1"), "w1");
  EXPECT_EQ(*stores.workspace_store->ensure_default_workspace("o", "w2"), "w1");
  EXPECT_EQ((*stores.organisation_store->get_organisation("o"))->default_workspace_id, "w1");
  EXPECT_EQ(stores.workspace_store->ensure_default_workspace("x", "w1").error(), StoreError::backend("no organisation"));
}

// Members page by user id, counts skip service identities, and deleting a user drops memberships.
TEST_F(SpaceTest, MembersPageCountAndLeaveWithTheirUser) {
  auto& spaces = *stores.workspace_store;
  std::vector<WorkspaceMemberRecord> members{member("w1", "u2"), member("w1", "u1"), member("w1", "u3"),
                                             member("w1", "bot", MemberType::kServiceIdentity), member("w2", "u1")};
  ASSERT_TRUE(spaces.put_member(members, {}, {}));
  auto first = *spaces.list_members("o", "w1", PageRequest{std::nullopt, 2});
  ASSERT_EQ(first.items.size(), 2u);
  EXPECT_EQ(first.items[0].user_id, "bot");
  EXPECT_EQ(first.next_cursor, "u1");
  auto last = *spaces.list_members("o", "w1", PageRequest{"u2", 2});
  ASSERT_EQ(last.items.size(), 1u);
  EXPECT_FALSE(last.next_cursor);
  EXPECT_FALSE(spaces.list_members("o", "w1", PageRequest{std::nullopt, 0})->next_cursor);
  EXPECT_EQ(*spaces.count_members("o", "w1"), 4u);
  EXPECT_EQ(*spaces.count_user_members("o", "w1"), 3u);
  EXPECT_EQ(spaces.list_user_memberships("o", "u1")->size(), 2u);

  ASSERT_TRUE(spaces.remove_member("o", "w1", "nobody", events({"rm"})));
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"rm"});
  ASSERT_TRUE(stores.user_store->delete_user(make_user("o", "u1", "u1@x"), events({"del"})));
  EXPECT_TRUE(spaces.list_user_memberships("o", "u1")->empty());
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"rm"});  // no user was stored: no events
}

using LedgerTest = MemoryStoreTest;

TEST_F(LedgerTest, StorageUsageAddsSignedDeltas) {
  auto& usage = *stores.storage_usage_store;
  ASSERT_TRUE(usage.add_storage_usage("o", "w1", 100, 1));
  ASSERT_TRUE(usage.add_storage_usage("o", "w1", -40, 0));
  ASSERT_TRUE(usage.add_storage_usage("o", "w0", -5, -1));
  ASSERT_TRUE(usage.add_storage_usage("o2", "w9", 1, 1));
  EXPECT_EQ(*usage.list_storage_usage("o"), (std::vector<StorageUsageEntry>{{"w0", -5, -1}, {"w1", 60, 1}}));
}

AuditRecord audit(std::string event_id, std::string org, std::optional<std::string> actor, std::string target_type,
                  std::string target, std::int64_t ms) {
  AuditRecord r;
  r.event_id = std::move(event_id);
  r.organisation_id = std::move(org);
  r.actor_user_id = std::move(actor);
  r.target_type = std::move(target_type);
  r.target_id = std::move(target);
  r.occurred_at = at_ms(ms);
  r.envelope = "bytes";
  r.retention = RetentionSpan{1, 0};
  return r;
}

// Audit entries are keyed by event id alone; listings match actor or exact "user" target.
TEST_F(LedgerTest, AuditListsThePersonsEntries) {
  std::vector<AuditRecord> entries{
      audit("e1", "o", "u", "user", "u", 10),         audit("e2", "o", "v", "User", "u", 20),
      audit("e3", "o", "v", "user", "u", 10),         audit("e4", "o2", "u", "user", "u", 30),
      audit("e0", "o", std::nullopt, "space", "w", 50),
  };
  ASSERT_TRUE(stores.audit_store->append_audit(entries));
  std::vector<AuditRecord> replace{audit("e4", "o", "u", "user", "x", 40)};
  ASSERT_TRUE(stores.workspace_store->put_member({}, {}, replace));
  auto listed = *stores.audit_store->list_audit("o", "u", 10);
  std::vector<std::string> ids;
  for (const auto& e : listed) ids.push_back(e.event_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"e4", "e1", "e3"}));  // expired retention still listed
  EXPECT_TRUE(listed[0].envelope.empty());
  store->area<LedgerState>().locked([](LedgerState& s) { EXPECT_EQ(s.audit.at("e1").envelope, "bytes"); });
  EXPECT_TRUE(stores.audit_store->list_audit("o", "u", 0)->empty());
}

DataExportRecord data_export(std::string id, std::string requester) {
  DataExportRecord r;
  r.organisation_id = "o";
  r.id = std::move(id);
  r.requested_by = std::move(requester);
  return r;
}

// Exports page highest id first, skipping other requesters without counting them.
TEST_F(LedgerTest, DataExportsPageForTheirRequester) {
  auto& exports = *stores.data_export_store;
  for (auto id : {"e1", "e2", "e3", "e4", "e5"}) ASSERT_TRUE(exports.put_data_export(data_export(id, "u"), {}));
  ASSERT_TRUE(exports.put_data_export(data_export("e35", "v"), {}));
  struct Case {
    std::optional<std::string> after;
    std::vector<std::string> ids;
    std::optional<std::string> next;
  } cases[] = {{std::nullopt, {"e5", "e4"}, "e4"}, {"e4", {"e3", "e2"}, "e2"}, {"e2", {"e1"}, std::nullopt}};
  for (const auto& c : cases) {
    auto page = *exports.list_my_data_exports("o", "u", PageRequest{c.after, 2});
    std::vector<std::string> ids;
    for (const auto& r : page.items) ids.push_back(r.id);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(page.next_cursor, c.next);
  }
  ASSERT_TRUE(exports.put_data_export(data_export("e1", "u"), events({"again"})));
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"again"});
  EXPECT_EQ(exports.list_data_exports("o")->size(), 6u);
}

}  // namespace
}  // namespace ruk::store::memory::testing
