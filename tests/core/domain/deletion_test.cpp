// Deleting, restoring and listing spaces, the deletion cascade and the purge, over both stores.
#include <gtest/gtest.h>

#include "domain_fixture.hpp"
#include "ruk/core/domain/deletion_cascade.hpp"
#include "ruk/core/domain/space_deletion.hpp"
#include "ruk/core/domain/space_purge.hpp"
#include "ruk/core/domain/store_neighbours.hpp"
#include "ruk/core/store/flow_store.hpp"
#include "ruk/core/store/memory/memory_bundle.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/events/envelope.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/jobs/memory_job_transport.hpp"
#include "ruk/core/blob/byte_stream.hpp"
#include "ruk/core/blob/memory_blob_store.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/core/store/job_store.hpp"
#include "ruk/core/store/people_store.hpp"
#include "ruk/core/store/turn_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::domain::testing {
namespace {

using store::Role;
using store::WorkspaceRole;

class Deletion : public DomainTest {
 protected:
  void SetUp() override {
    DomainTest::SetUp();
    make_organisation("o1");
    owner_ = make_user("o1", "u-owner", Role::kOwner);
    blobs_ = std::make_shared<blob::MemoryBlobStore>();
    services_.blobs = blobs_;
  }
  SpaceResult<DeleteSpaceOutcome> remove(const std::string& id, std::optional<std::string> if_match = {}) {
    return delete_space(services_, caller_of(owner_), "o1", id, if_match);
  }
  DeletedWorkspaceView deleted(const std::string& id, std::optional<std::string> if_match = {}) {
    auto outcome = remove(id, std::move(if_match));
    EXPECT_TRUE(outcome) << outcome.error().message();
    return outcome ? std::get<DeletedWorkspaceView>(*outcome) : DeletedWorkspaceView{};
  }
  void put_blob(const std::string& key) {
    auto body = blob::stream_of_chunks({"x"});
    ASSERT_TRUE(blobs_->put_blob(key, *body, std::nullopt));
  }
  bool has_blob(const std::string& key) { return blobs_->get_blob_range(key, std::nullopt).has_value(); }
  void put_conversation(const std::string& id, std::optional<std::string> workspace_id) {
    store::ConversationRecord conversation;
    conversation.organisation_id = "o1";
    conversation.id = id;
    conversation.user_id = "u-owner";
    conversation.workspace_id = std::move(workspace_id);
    conversation.created_at = now();
    ASSERT_TRUE(services_.stores.conversation_store->insert_conversation(conversation));
  }
  store::UserRecord owner_;
  std::shared_ptr<blob::MemoryBlobStore> blobs_;
};

// Guards the stable ids of a deletion's events (golden bytes) and their layout.
TEST(DeletionEvents, IdsAreDerivedFromTheirContent) {
  const Instant deleted_at = Instant::from_unix_millis(1'700'000'000'123);
  EXPECT_EQ(derived_event_id("workspace.deleted:o1:s1:1702592000123", deleted_at),
            "018bcfe5-687b-74cc-9d00-9c058f8d7eee");
  EXPECT_EQ(derived_event_id("k", Instant::from_unix_seconds(-5)).substr(0, 13), "00000000-0000");

  store::WorkspaceRecord space;
  space.organisation_id = "o1";
  space.id = "s1";
  space.deletion = store::WorkspaceDeletion{deleted_at, "u1", deleted_at.plus(kDeletionGracePeriod), true};
  const auto first = deletion_events(space);
  const auto again = deletion_events(space);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first, again);
  EXPECT_NE(first[0].id, first[1].id);
  EXPECT_EQ(first[0].id.substr(0, 13), first[1].id.substr(0, 13));  // the same 48-bit time
  EXPECT_EQ(first[1].id, derived_event_id("workspace.deleted:o1:s1:1702592000123", deleted_at));
  auto envelope = events::decode_event_envelope(first[1].payload).value();
  EXPECT_EQ(envelope.actor_user_id, "u1");
  EXPECT_EQ(envelope.occurred_at->seconds, 1'700'000'000);
  space.deletion->active_before = false;
  EXPECT_EQ(deletion_events(space).size(), 1u);
  space.deletion.reset();
  EXPECT_TRUE(deletion_events(space).empty());
  EXPECT_FALSE(deleted_workspace_view(space));
}

TEST(DeletionEvents, IfMatchForms) {
  for (const char* ok : {"r7", "\"r7\"", "W/\"r7\"", "*"}) EXPECT_TRUE(if_match_satisfied(std::string(ok), 7)) << ok;
  for (const char* bad : {"7", "r6", "R7", ""}) EXPECT_FALSE(if_match_satisfied(std::string(bad), 7)) << bad;
  EXPECT_TRUE(if_match_satisfied(std::nullopt, 7));
}

TEST_P(Deletion, DeletingAnActiveSpaceArchivesItForThirtyDays) {
  make_space("o1", "s1");
  const auto view = deleted("s1");
  EXPECT_EQ(view.status_before, store::WorkspaceStatus::kActive);
  EXPECT_EQ(view.deleted_at, now());
  EXPECT_EQ(view.purge_after, now().plus(std::chrono::seconds(2'592'000)));
  const auto stored = read_space("o1", "s1");
  EXPECT_EQ(stored.status, store::WorkspaceStatus::kArchived);
  EXPECT_EQ(stored.archived_at, now());
  EXPECT_EQ(stored.revision, 2u);
  // Both carry the deletion's time; their ids, not their writing, order them.
  auto types = event_types();
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<std::string>{"workspace.archived", "workspace.deleted"}));

  // Deleting again answers the first deletion, whatever the caller or the If-Match.
  clock().advance(std::chrono::hours(1));
  const auto admin = make_user("o1", "u-admin", Role::kAdmin);
  auto again = delete_space(services_, caller_of(admin), "o1", "s1", std::string("r1"));
  ASSERT_TRUE(again);
  EXPECT_EQ(std::get<DeletedWorkspaceView>(*again), view);
  EXPECT_EQ(event_types().size(), 2u);  // the same events, not written twice
  EXPECT_EQ(code_of(get_space(services_, caller_of(owner_), "o1", "s1").error()), "not_found");
}

TEST_P(Deletion, AnArchivedSpaceKeepsItsArchiveTime) {
  auto space = make_space("o1", "s1");
  const Instant archived_at = now();
  space.status = store::WorkspaceStatus::kArchived;
  space.archived_at = archived_at;
  ASSERT_TRUE(services_.stores.workspace_store->update_workspace(space, std::nullopt, {}));
  clock().advance(std::chrono::hours(5));
  EXPECT_EQ(deleted("s1").status_before, store::WorkspaceStatus::kArchived);
  EXPECT_EQ(read_space("o1", "s1").archived_at, archived_at);
  EXPECT_EQ(event_types(), (std::vector<std::string>{"workspace.deleted"}));
}

TEST_P(Deletion, RefusalsComeBeforeAnyWrite) {
  auto general = make_space("o1", "general");
  general.is_default = true;
  ASSERT_TRUE(services_.stores.workspace_store->update_workspace(general, std::nullopt, {}));
  make_space("o1", "import");
  neighbours_->default_import = "import";
  make_space("o1", "s1");

  EXPECT_EQ(code_of(remove("general", std::string("r1")).error()), "default_workspace");
  EXPECT_EQ(remove("import").error().message(), "other spaces use this import space's agents, so it can't be deleted");
  EXPECT_EQ(code_of(remove("nothing").error()), "not_found");
  auto changed = remove("s1", std::string("r2"));
  ASSERT_TRUE(changed);
  EXPECT_EQ(std::get<SpaceChanged>(*changed).current.revision, 1u);

  auto member = make_user("o1", "u-member", Role::kMember);
  EXPECT_EQ(delete_space(services_, caller_of(member), "o1", "s1", {}).error().message(),
            "this requires the admin or owner role");
  auto foreign_admin = owner_;
  foreign_admin.organisation_id = "o2";
  foreign_admin.platform_admin = true;
  EXPECT_EQ(delete_space(services_, caller_of(foreign_admin), "o1", "s1", {}).error().message(),
            "only the organisation's own owners and admins delete and restore its spaces");
  auto unconfirmed = caller_of(owner_);
  unconfirmed.step_up = {};
  EXPECT_EQ(code_of(delete_space(services_, unconfirmed, "o1", "s1", {}).error()), "step_up_required");
  EXPECT_TRUE(event_types().empty());

  // A shared import space deleted by other means can be deleted again.
  auto import = read_space("o1", "import");
  import.deletion = store::WorkspaceDeletion{now(), "x", now().plus(kDeletionGracePeriod), true};
  ASSERT_TRUE(services_.stores.workspace_store->mark_workspace_deleted(import, import.revision, {}).value());
  EXPECT_TRUE(remove("import"));
}

// Guards against a concurrent rename being overwritten by the marking, and against the marking
// ignoring the caller's If-Match.
TEST_P(Deletion, AConcurrentChangeIsRetriedOrReported) {
  const auto read = make_space("o1", "s1");
  auto renamed = read;
  renamed.name = "Renamed";
  renamed.revision = 2;
  ASSERT_TRUE(services_.stores.workspace_store->update_workspace(renamed, read.name, {}));

  auto reported = mark_space_deleted(services_, read, "u-owner", std::string("r1"), now());
  ASSERT_TRUE(reported);
  EXPECT_FALSE(*reported);
  auto marked = mark_space_deleted(services_, read, "u-owner", std::nullopt, now());
  ASSERT_TRUE(marked && *marked);
  EXPECT_EQ((*marked)->name, "Renamed");
  EXPECT_EQ((*marked)->revision, 3u);
}

TEST_P(Deletion, RestoresUntilAnHourBeforeThePurge) {
  make_space("o1", "s1");
  const auto deletion = deleted("s1");
  clock().set(deletion.purge_after.minus(std::chrono::seconds(3'601)));
  auto restored = restore_space(services_, caller_of(owner_), "o1", "s1");
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_EQ(restored->status, store::WorkspaceStatus::kActive);
  EXPECT_EQ(read_space("o1", "s1").archived_at, std::nullopt);
  EXPECT_EQ(code_of(restore_space(services_, caller_of(owner_), "o1", "s1").error()), "not_found");
  const auto types = event_types();
  EXPECT_EQ(std::vector<std::string>(types.end() - 2, types.end()),
            (std::vector<std::string>{"workspace.restored", "workspace.unarchived"}));

  const auto second = deleted("s1");
  clock().set(second.purge_after.minus(std::chrono::seconds(3'600)));
  auto due = restore_space(services_, caller_of(owner_), "o1", "s1");
  EXPECT_EQ(due.error().message(), "its restore window has closed, and it's due to be deleted for good");
  EXPECT_EQ(restore_space(services_, caller_of(owner_), "o1", "nothing").error().message(), "deleted space not found");
}

TEST_P(Deletion, LiveSpacesLeaveOutDeletedSpacesAndTheirShareSpaces) {
  make_space("o1", "a");
  make_space("o1", "b");
  make_space("o1", "share-of-b");
  make_space("o1", "share-of-a");
  neighbours_->share_spaces = {{"share-of-b", "b", "", "", "", "", ""}, {"share-of-a", "a", "", "", "", "", ""}};
  auto ids = [&] {
    std::vector<std::string> out;
    const auto live = list_live_spaces(services_, "o1").value();
    for (const auto& space : live) out.push_back(space.id);
    return out;
  };
  EXPECT_EQ(ids().size(), 4u);
  EXPECT_TRUE(neighbours_->calls().empty());  // the sharing store is read only for deleted spaces
  auto b = read_space("o1", "b");
  b.deletion = store::WorkspaceDeletion{now(), "x", now(), true};
  ASSERT_TRUE(services_.stores.workspace_store->mark_workspace_deleted(b, b.revision, {}).value());
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "share-of-a"}));
}

// The cascade marks share spaces made from share spaces, and running it again changes nothing.
TEST_P(Deletion, CascadeMarksShareSpacesAndIsRepeatable) {
  make_space("o1", "s1");
  make_space("o1", "share");
  make_space("o1", "share-of-share");
  neighbours_->share_spaces = {{"share", "s1", "", "", "", "", ""},
                               {"share-of-share", "share", "", "", "", "", ""},
                               {"gone", "s1", "", "", "", "", ""}};
  deleted("s1");
  EXPECT_TRUE(read_space("o1", "share").deletion);
  EXPECT_TRUE(read_space("o1", "share-of-share").deletion);
  const auto events = event_types().size();
  auto space = read_space("o1", "s1");
  ASSERT_TRUE(cascade_space_deletion(services_, space, "u-owner"));
  EXPECT_EQ(event_types().size(), events);
}

// Guards the fault mend of the run walk: runs sharing a time stamp across a page boundary are each
// cancelled once, and only open runs of the space's own flows are.
TEST_P(Deletion, FlowRunsArePagedOnTimeAndRunId) {
  neighbours_->flows = {{"f1", "s1"}, {"f2", "other"}};
  const Instant t = now();
  std::vector<FlowRunSummary> runs;
  for (int i = 0; i < 150; ++i) {
    runs.push_back({"r" + std::to_string(1000 + i), i == 7 ? FlowRunStatus::kSucceeded : FlowRunStatus::kWaiting,
                    i < 120 ? t : t.plus(std::chrono::seconds(1))});
  }
  neighbours_->flow_runs["f1"] = runs;
  neighbours_->flow_runs["f2"] = {{"x", FlowRunStatus::kRunning, t}};
  ASSERT_TRUE(cancel_space_flow_runs(services_, "o1", "s1", "u-owner"));
  const auto cancelled = neighbours_->cancelled_runs();
  EXPECT_EQ(cancelled.size(), 149u);
  EXPECT_EQ(std::set<std::string>(cancelled.begin(), cancelled.end()).size(), 149u);
}

TEST_P(Deletion, StopsTheAgentAndCodeWorkOfTheSpaceOnly) {
  auto queue = std::make_shared<jobs::JobQueue>(
      jobs::JobQueue{services_.stores.job_store, std::make_shared<jobs::MemoryJobTransport>()});
  services_.jobs = queue;
  auto space = make_space("o1", "s1");
  add_member(space, "u-owner", WorkspaceRole::kAdmin);
  auto job = [&](const std::string& id, const std::string& type, const std::string& payload) {
    store::JobRecord record;
    record.id = id;
    record.job_type = type;
    record.organisation_id = "o1";
    record.created_by = "u-owner";
    record.payload = payload;
    record.created_at = now();
    ASSERT_TRUE(services_.stores.job_store->create_job(record, std::chrono::hours(1)));
  };
  job("turn", "agent.turn", "{}");
  job("sandbox", "sandbox.session", "{}");
  job("mine", "code.run", R"({"workspace_id":"s1"})");
  job("other-space", "code.run", R"({"workspace_id":"s2"})");
  job("no-space", "code.run.reached", R"({"workspace_id":7})");
  job("member-turn", "agent.turn", R"({"workspace_id":"s1"})");

  put_conversation("c1", "s1");
  store::TurnRecord turn;
  turn.organisation_id = "o1";
  turn.conversation_id = "c1";
  turn.workspace_id = "s1";
  turn.job_id = "turn";
  turn.status = store::JobStatus::kRunning;
  ASSERT_TRUE(services_.stores.turn_store->put_turn(turn));
  neighbours_->sandbox_sessions["c1"] = SandboxSession{"ready", now().plus(std::chrono::hours(1)), "sandbox"};

  ASSERT_TRUE(stop_space_agent_work(services_, "o1", "s1"));
  auto cancelled = [&](const std::string& id) {
    auto record = services_.stores.job_store->get_job(id).value();
    return record && (record->status == store::JobStatus::kCancelled || record->cancel_requested);
  };
  EXPECT_TRUE(cancelled("turn"));
  EXPECT_TRUE(cancelled("sandbox"));
  EXPECT_TRUE(cancelled("mine"));
  EXPECT_FALSE(cancelled("other-space"));
  EXPECT_FALSE(cancelled("no-space"));
  EXPECT_FALSE(cancelled("member-turn"));
}

TEST_P(Deletion, APurgeOfAnEmptySpaceRunsEveryStep) {
  make_space("o1", "s1");
  deleted("s1");
  auto space = read_space("o1", "s1");
  auto purged = purge_workspace(services_, space);
  ASSERT_TRUE(purged) << purged.error().message();
}

TEST_P(Deletion, APurgeRemovesMembersLastAndNeverAnotherSpacesData) {
  auto space = make_space("o1", "s1");
  auto other = make_space("o1", "s2");
  for (int i = 0; i < 450; ++i) add_member(space, "m" + std::to_string(1000 + i), WorkspaceRole::kViewer);
  add_member(other, "m1000", WorkspaceRole::kViewer);
  put_conversation("c-mine", "s1");
  put_conversation("c-other", "s2");
  put_conversation("c-personal", std::nullopt);
  put_blob("runs/orgs/o1/s1/a");
  put_blob("runs/orgs/o1/s10/a");
  put_blob("apps/orgs/o1/s1/b");

  // A conversation still answering stops the purge before the identity and the members.
  neighbours_->answering.insert("c-mine");
  deleted("s1");
  auto deleted_space = read_space("o1", "s1");
  EXPECT_EQ(code_of(purge_workspace(services_, deleted_space).error()), "internal");
  EXPECT_EQ(services_.stores.workspace_store->count_members("o1", "s1").value(), 450u);
  EXPECT_FALSE(has_blob("runs/orgs/o1/s1/a"));
  EXPECT_TRUE(has_blob("runs/orgs/o1/s10/a"));

  neighbours_->answering.clear();
  ASSERT_TRUE(purge_workspace(services_, deleted_space));
  EXPECT_EQ(services_.stores.workspace_store->count_members("o1", "s1").value(), 0u);
  EXPECT_EQ(services_.stores.workspace_store->count_members("o1", "s2").value(), 1u);
  const auto calls = neighbours_->calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "delete_conversation c-mine"), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "delete_conversation c-other"), 0);
  const auto types = event_types();
  EXPECT_EQ(std::count(types.begin(), types.end(), "workspace_member.removed"), 450);
}

TEST_P(Deletion, APurgePurgesShareSpacesWholeAndRefusesSharedImports) {
  make_space("o1", "s1");
  make_space("o1", "share");
  neighbours_->share_spaces = {{"share", "s1", "", "", "", "", ""}};
  auto s1 = read_space("o1", "s1");
  s1.deletion = store::WorkspaceDeletion{now(), "u-owner", now(), true};
  ASSERT_TRUE(services_.stores.workspace_store->mark_workspace_deleted(s1, s1.revision, {}).value());
  ASSERT_TRUE(purge_workspace(services_, read_space("o1", "s1")));
  EXPECT_FALSE(services_.stores.workspace_store->get_workspace("o1", "share").value());
  const auto types = event_types();
  EXPECT_EQ(std::count(types.begin(), types.end(), "workspace.purged"), 1);

  neighbours_->default_import = "s1";
  EXPECT_EQ(purge_workspace(services_, read_space("o1", "s1")).error().message(),
            "the space became an import space other spaces use, so it isn't purged");
}

// A listing row whose record is gone is removed; a file the file tree's purge leaves behind ends
// the step with an error instead of listing it for ever.
TEST_P(Deletion, TheFileStepRemovesDanglingRowsAndNeverSpins) {
  make_space("o1", "s1");
  store::EntryRow dangling;
  dangling.organisation_id = "o1";
  dangling.workspace_id = "s1";
  dangling.parent_id = "root";
  dangling.kind = store::EntryKind::kFolder;
  dangling.name = "Gone";
  dangling.name_key = "gone";
  dangling.id = "folder-gone";
  dangling.updated_at = now();
  const store::FileChange row = store::file_change::PutEntry{dangling};
  ASSERT_TRUE(services_.stores.file_store->apply_file_change(std::span(&row, 1), {}));
  deleted("s1");
  ASSERT_TRUE(purge_workspace(services_, read_space("o1", "s1")));
  EXPECT_TRUE(services_.stores.file_store->list_children("o1", "s1", "root", std::nullopt, 10)->empty());

  store::FileRecord file;
  file.organisation_id = "o1";
  file.workspace_id = "s1";
  file.id = "file-1";
  file.parent_id = "root";
  file.name = "a.txt";
  file.created_at = now();
  file.updated_at = now();
  store::EntryRow listed = dangling;
  listed.kind = store::EntryKind::kFile;
  listed.id = "file-1";
  listed.name = "a.txt";
  listed.name_key = "a.txt";
  const std::vector<store::FileChange> changes{store::file_change::PutFile{file}, store::file_change::PutEntry{listed}};
  ASSERT_TRUE(services_.stores.file_store->apply_file_change(changes, {}));
  EXPECT_EQ(code_of(purge_workspace(services_, read_space("o1", "s1")).error()), "internal");
}

RUK_DOMAIN_SUITE(Deletion);

}  // namespace
}  // namespace ruk::domain::testing

namespace ruk::domain::testing {
namespace {

// Guards the fault mend of the run walk against the flow store itself: 150 open runs, 120 of them
// at one instant, each cancelled exactly once across pages of 100.
TEST(StoreNeighbours, FlowRunsArePagedOnTheExactPosition) {
  auto clock = std::make_shared<ManualClock>();
  auto stores = store::memory::memory_bundle(store::memory::MemoryStore::create({clock, clock}));
  store::FlowRecord flow;
  flow.organisation_id = "o1";
  flow.id = "f1";
  flow.workspace_id = "s1";
  ASSERT_TRUE(stores.flow_store->create_flow(flow, {}).value());
  for (int i = 0; i < 150; ++i) {
    store::FlowRunRecord run;
    run.organisation_id = "o1";
    run.id = "r" + std::to_string(1000 + i);
    run.workflow_id = "f1";
    run.workspace_id = "s1";
    run.status = static_cast<std::uint8_t>(i == 3 ? FlowRunStatus::kSucceeded : FlowRunStatus::kRunning);
    run.created_at = i < 120 ? clock->now() : clock->now().plus(std::chrono::seconds(i));
    run.expires_at = clock->now().plus(std::chrono::hours(24));
    ASSERT_TRUE(stores.flow_store->create_run(run, {}).value());
  }
  struct Counting final : StoreSpaceNeighbours {
    using StoreSpaceNeighbours::StoreSpaceNeighbours;
    std::vector<std::string> cancelled;
    SpaceResult<void> cancel_flow_run(const std::string&, const std::string& run_id, const std::string&) override {
      cancelled.push_back(run_id);
      return {};
    }
  };
  auto neighbours = std::make_shared<Counting>(stores);
  SpaceServices services;
  services.stores = stores;
  services.clock = clock;
  services.neighbours = neighbours;
  ASSERT_TRUE(cancel_space_flow_runs(services, "o1", "s1", "u1"));
  EXPECT_EQ(neighbours->cancelled.size(), 149u);
  EXPECT_EQ(std::set<std::string>(neighbours->cancelled.begin(), neighbours->cancelled.end()).size(), 149u);
}

}  // namespace
}  // namespace ruk::domain::testing
