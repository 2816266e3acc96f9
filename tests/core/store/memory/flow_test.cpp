// The flow store: guarded writes of flows, activations and runs with their events, the due indexes
// at their bounds, version holds, exact run pages, step guards, event logs, claims, slots, notices,
// trigger bookkeeping, flow state ordered by instants, removals and space queues.
#include <gtest/gtest.h>

#include "memory_fixture.hpp"
#include "ruk/core/store/due_bucket.hpp"
#include "ruk/core/store/flow_store.hpp"

namespace ruk::store::memory::testing {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;
constexpr nanoseconds kNs{1};

FlowActivationRecord activation(const std::string& flow, std::int64_t generation, std::optional<Instant> next,
                                bool suspended = false) {
  FlowActivationRecord a;
  a.organisation_id = "o";
  a.workflow_id = flow;
  a.generation = generation;
  a.next_run_at = next;
  a.suspended = suspended;
  return a;
}

FlowRunRecord run(const std::string& id, Instant created, const std::string& flow = "f",
                  std::uint64_t revision = 1) {
  FlowRunRecord r;
  r.organisation_id = "o";
  r.id = id;
  r.workflow_id = flow;
  r.created_at = created;
  r.expires_at = Instant::max();
  r.revision = revision;
  return r;
}

FlowStepRecord step(const std::string& run_id, const std::string& step_id, std::int32_t iteration) {
  FlowStepRecord s;
  s.organisation_id = "o";
  s.run_id = run_id;
  s.step_id = step_id;
  s.iteration = iteration;
  return s;
}

struct FlowTest : MemoryStoreTest {
  FlowStore& fs = *stores.flow_store;
  Instant now() { return utc->now(); }

  std::vector<std::string> page_ids(const Page<FlowRunSummary>& page) {
    std::vector<std::string> out;
    for (const auto& s : page.items) out.push_back(s.id);
    return out;
  }
  std::map<std::string, std::string> state_of(const std::string& flow = "f") {
    std::map<std::string, std::string> out;
    const auto items = *fs.list_flow_state("o", flow);
    for (const auto& item : items) out[item.key] = item.value_json;
    return out;
  }
  void write_state(Instant at, std::vector<FlowStateWrite> items, const std::string& flow = "f") {
    ASSERT_TRUE(fs.write_flow_state("o", flow, FlowStateWriter{"run", "step"}, items, at));
  }
};

TEST_F(FlowTest, FlowsAndRunsAreWrittenOnlyOverTheirStoredRevision) {
  FlowRecord flow;
  flow.organisation_id = "o";
  flow.id = "f";
  flow.revision = 1;
  EXPECT_TRUE(*fs.create_flow(flow, events({"e1"})));
  EXPECT_FALSE(*fs.create_flow(flow, events({"refused"})));
  FlowRecord next = flow;
  next.revision = 2;
  next.active = true;
  EXPECT_FALSE(*fs.update_flow(next, next, events({"refused"})));  // stale
  EXPECT_TRUE(*fs.update_flow(flow, next, events({"e2"})));
  EXPECT_EQ(**fs.get_flow("o", "f"), next);

  const FlowRunRecord r = run("r", at_ms(1));
  EXPECT_TRUE(*fs.create_run(r, events({"e3"})));
  EXPECT_FALSE(*fs.create_run(r, events({"refused"})));
  EXPECT_FALSE(*fs.update_run(run("r", at_ms(1), "f", 0), r, events({"refused"})));
  FlowRunRecord expired = r;
  expired.expires_at = now();
  EXPECT_TRUE(*fs.update_run(r, expired, events({"e4"})));
  EXPECT_FALSE(fs.get_run("o", "r")->has_value());  // gone at its expiry instant
  EXPECT_FALSE(*fs.create_run(r, {}));              // but it still holds its key
  EXPECT_TRUE(*fs.update_run(expired, r, {}));      // and can be written
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2", "e3", "e4"}));
}

// The due index holds an activation exactly while it has a next run and is not suspended.
TEST_F(FlowTest, ActivationsKeepTheirDueEntryInStep) {
  const Instant t = at_ns(5'000'000'123);
  const std::int32_t bucket = due_bucket("flow-1");
  EXPECT_EQ(bucket, 5);  // fixed vector: SHA-256 byte 1 AND 0x0F
  const auto a = activation("flow-1", 1, t);
  ASSERT_TRUE(fs.create_activation(a, events({"e1"})));
  const auto dup = fs.create_activation(a, events({"refused"}));
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error(), StoreError::conflict("flow activation"));
  ASSERT_TRUE(fs.create_activation(activation("flow-1", 2, t.plus(seconds(1))), {}));

  EXPECT_TRUE(fs.list_due_activations(bucket, t, 100)->empty());  // due strictly before
  EXPECT_EQ(*fs.list_due_activations(bucket, t.plus(kNs), 100),
            (std::vector<ActivationDue>{{bucket, t, "o", "flow-1", 1}}));
  EXPECT_EQ(fs.list_due_activations(bucket, Instant::max(), 1)->size(), 1u);
  EXPECT_TRUE(fs.list_due_activations((bucket + 1) % 16, Instant::max(), 100)->empty());

  // The compare covers next_run_at and suspended, nothing else.
  EXPECT_FALSE(*fs.update_activation(activation("flow-1", 1, t, true), a, events({"refused"})));
  EXPECT_FALSE(*fs.update_activation(activation("flow-1", 1, t.plus(kNs)), a, events({"refused"})));
  EXPECT_TRUE(*fs.update_activation(a, activation("flow-1", 1, t, true), events({"e2"})));
  EXPECT_EQ(fs.list_due_activations(bucket, Instant::max(), 100)->size(), 1u);
  const Instant later = t.plus(seconds(60));
  EXPECT_TRUE(*fs.update_activation(activation("flow-1", 1, t, true), activation("flow-1", 1, later), {}));
  EXPECT_EQ(fs.list_due_activations(bucket, Instant::max(), 100)->back().due_at, later);
  ASSERT_TRUE(fs.remove_due_activation({bucket, later, "o", "flow-1", 1}));
  EXPECT_EQ(fs.list_due_activations(bucket, Instant::max(), 100)->size(), 1u);
  EXPECT_EQ((*fs.get_activation("o", "flow-1", 1))->next_run_at, later);  // the activation keeps it

  const auto listed = *fs.list_activations("o", "flow-1", 1);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].generation, 1);
  EXPECT_TRUE(fs.list_activations("o", "flow-1", 0)->empty());
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2"}));
}

TEST_F(FlowTest, VersionHoldsAndErasureMarks) {
  EXPECT_FALSE(*fs.add_version_hold("o", "file", "v1", "run:r1:history"));
  EXPECT_FALSE(*fs.add_version_hold("o", "file", "v1", "run:r1:history"));
  EXPECT_EQ(fs.get_version_holds("o", "file", "v1")->value().holders.size(), 1u);
  EXPECT_FALSE(*fs.mark_version_erased("o", "file", "v1", false));  // held
  ASSERT_TRUE(fs.release_version_hold("o", "file", "v1", "run:r1:history"));
  EXPECT_TRUE(*fs.mark_version_erased("o", "file", "v1", false));
  EXPECT_FALSE(*fs.mark_version_erased("o", "file", "v1", true));  // once only
  EXPECT_TRUE(*fs.add_version_hold("o", "file", "v1", "new:v1"));  // erased: no hold is taken

  EXPECT_FALSE(*fs.add_version_hold("o", "file", "v2", "h"));
  EXPECT_TRUE(*fs.mark_version_erased("o", "file", "v2", true));  // forced over a hold, which stays
  EXPECT_EQ(**fs.get_version_holds("o", "file", "v2"), (VersionHolds{{"h"}, true}));
  EXPECT_TRUE(*fs.mark_version_erased("o", "file", "never-named", false));
  EXPECT_FALSE(fs.get_version_holds("o", "file", "v9")->has_value());
  ASSERT_TRUE(fs.release_version_hold("o", "file", "v9", "h"));
  EXPECT_FALSE(fs.get_version_holds("o", "file", "v9")->has_value());  // releasing creates nothing
}

TEST_F(FlowTest, PendingActivationsAndTestRunClaimsExpire) {
  ASSERT_TRUE(fs.put_pending_activation({"p0", "o", "f", 1, {}}, Ttl::zero()));
  ASSERT_TRUE(fs.put_pending_activation({"p1", "o", "f", 1, {}}, seconds(10)));
  ASSERT_TRUE(fs.put_pending_activation({"p1", "o", "f", 2, {}}, seconds(20)));
  ASSERT_TRUE(fs.put_pending_activation({"p2", "o", "f", 1, {}}, Ttl::max()));  // saturates
  utc->advance(seconds(19));
  auto listed = *fs.list_pending_activations();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].generation, 2);  // the second put of p1
  utc->advance(seconds(1));
  EXPECT_EQ(fs.list_pending_activations()->size(), 1u);
  ASSERT_TRUE(fs.delete_pending_activation("p2"));
  EXPECT_TRUE(fs.list_pending_activations()->empty());

  EXPECT_EQ(*fs.claim_test_run("o", "f", "u", "t1", seconds(60)), std::nullopt);
  EXPECT_EQ(*fs.claim_test_run("o", "f", "u", "t2", seconds(60)), "t1");
  ASSERT_TRUE(fs.release_test_run("o", "f", "u", "t2"));  // not the holder
  EXPECT_EQ(*fs.claim_test_run("o", "f", "u", "t2", seconds(60)), "t1");
  utc->advance(seconds(60));
  EXPECT_EQ(*fs.claim_test_run("o", "f", "u", "t2", seconds(60)), std::nullopt);
  EXPECT_EQ(*fs.claim_test_run("o", "f", "u", "t3", seconds(60)), "t2");
  ASSERT_TRUE(fs.release_test_run("o", "f", "u", "t2"));
  EXPECT_EQ(*fs.claim_test_run("o", "f", "u", "t3", seconds(60)), std::nullopt);
}

TEST_F(FlowTest, CapabilitySetAndRecords) {
  EXPECT_EQ(*fs.get_capability_set(), CapabilitySet{});
  EXPECT_TRUE(*fs.set_capability_set(0, {"net"}));
  EXPECT_FALSE(*fs.set_capability_set(0, {"files"}));
  EXPECT_EQ(*fs.get_capability_set(), (CapabilitySet{{"net"}, 1}));
  FlowCapabilities record;
  record.id = "c";
  ASSERT_TRUE(fs.put_flow_capabilities(record));
  EXPECT_FALSE(*fs.update_capabilities_state("c", 1, kCapabilitiesRetired));
  EXPECT_TRUE(*fs.update_capabilities_state("c", 0, kCapabilitiesRetired));
  EXPECT_EQ(fs.list_flow_capabilities()->front().state, kCapabilitiesRetired);
  ASSERT_TRUE(fs.delete_flow_capabilities("c"));
  EXPECT_FALSE(*fs.update_capabilities_state("c", kCapabilitiesRetired, 0));
}

// Pages continue right after the last run answered, even among runs of the same instant; a cursor
// of an instant alone means strictly earlier.
TEST_F(FlowTest, RunPagesKeepTheExactPosition) {
  const Instant t = at_ns(1'700'000'000'000'000'500);
  for (const char* id : {"b", "a", "c"}) fs.create_run(run(id, t), {});
  fs.create_run(run("new", t.plus(kNs)), {});
  fs.create_run(run("old", t.minus(kNs)), {});
  fs.create_run(run("other", t, "g"), {});
  FlowRunRecord expired = run("gone", t.plus(seconds(1)));
  expired.expires_at = now();
  fs.create_run(expired, {});

  auto first = *fs.list_runs("o", "f", std::nullopt, 2);
  EXPECT_EQ(page_ids(first), (std::vector<std::string>{"new", "a"}));
  ASSERT_TRUE(first.next_cursor);
  EXPECT_EQ(*first.next_cursor, "2023-11-14T22:13:20.000000500+00:00|a");
  auto second = *fs.list_runs("o", "f", decode_time_cursor(*first.next_cursor), 2);
  EXPECT_EQ(page_ids(second), (std::vector<std::string>{"b", "c"}));
  auto third = *fs.list_runs("o", "f", decode_time_cursor(*second.next_cursor), 2);
  EXPECT_EQ(page_ids(third), (std::vector<std::string>{"old"}));
  EXPECT_FALSE(third.next_cursor);

  EXPECT_EQ(page_ids(*fs.list_runs("o", "f", TimeCursor{t, std::nullopt}, 10)), (std::vector<std::string>{"old"}));
  const auto none = *fs.list_runs("o", "f", std::nullopt, 0);
  EXPECT_TRUE(none.items.empty());
  EXPECT_FALSE(none.next_cursor);
}

TEST_F(FlowTest, StepsAreGuardedAndEventLogsNumberWithoutGaps) {
  for (const auto& [id, it] : {std::pair{"b", 1}, {"a", 10}, {"a", 2}}) ASSERT_TRUE(fs.put_run_step(step("r", id, it)));
  std::vector<std::string> order;
  const auto steps = *fs.read_run_steps("o", "r");
  for (const auto& s : steps) order.push_back(s.step_id + std::to_string(s.iteration));
  EXPECT_EQ(order, (std::vector<std::string>{"a2", "a10", "b1"}));
  EXPECT_EQ(*fs.list_run_steps("o", "r"), steps);

  FlowStepRecord held = step("r", "c", 0);
  held.lease = StepLease{"w1", 3};
  EXPECT_TRUE(*fs.create_run_step(held, events({"e1"})));
  EXPECT_FALSE(*fs.create_run_step(held, events({"refused"})));
  FlowStepRecord other_holder = held;
  other_holder.lease->holder = "w2";
  FlowStepRecord no_lease = held;
  no_lease.lease.reset();
  FlowStepRecord done = held;
  done.status = 2;
  EXPECT_FALSE(*fs.update_run_step(other_holder, done, events({"refused"})));
  EXPECT_FALSE(*fs.update_run_step(no_lease, done, events({"refused"})));
  EXPECT_FALSE(*fs.update_run_step(step("missing", "c", 0), done, events({"refused"})));
  EXPECT_TRUE(*fs.update_run_step(held, done, events({"e2"})));
  EXPECT_EQ(**fs.get_run_step("o", "r", "c", 0), done);
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2"}));

  EXPECT_EQ(*fs.append_run_event("o", "r", "step", "{}", seconds(60)), 1u);
  EXPECT_EQ(*fs.append_run_event("o", "r", "step", "{}", seconds(60)), 2u);
  EXPECT_EQ(*fs.append_run_event("o", "r", "done", "{\"ok\":true}", Ttl::zero()), 3u);
  EXPECT_TRUE(fs.list_run_events("o", "r", 0, 10)->empty());  // expired with the last append
  EXPECT_EQ(*fs.append_run_event("o", "r", "again", "null", seconds(60)), 4u);
  const auto after_one = *fs.list_run_events("o", "r", 1, 2);
  ASSERT_EQ(after_one.size(), 2u);
  EXPECT_EQ(after_one[0], (FlowRunEvent{2, "step", "{}", now()}));
  EXPECT_EQ(after_one[1].sequence, 3u);
  EXPECT_TRUE(fs.list_run_events("o", "r", 0, 0)->empty());
}

TEST_F(FlowTest, SummariesTimersAndReservations) {
  const CodeSummaryRecord summary{"o", "file", "v1", "ready", "does things", "m", {}};
  EXPECT_TRUE(*fs.create_code_summary(summary));
  EXPECT_FALSE(*fs.create_code_summary(summary));
  ASSERT_TRUE(fs.put_code_summary({"o", "file", "v2", "queued", {}, {}, {}}));
  ASSERT_TRUE(fs.put_code_summary({"o", "file2", "v1", "queued", {}, {}, {}}));
  ASSERT_TRUE(fs.delete_file_summaries("o", "file"));
  EXPECT_FALSE(fs.get_code_summary("o", "file", "v1")->has_value());
  EXPECT_FALSE(fs.get_code_summary("o", "file", "v2")->has_value());
  EXPECT_TRUE(fs.get_code_summary("o", "file2", "v1")->has_value());

  const Instant t = at_ms(10);
  const StepTimer s3{3, t, "o", "r", "s", 0}, s3b{3, t, "o", "r", "s", 1}, s4{4, t, "o", "r", "s", 0};
  for (const auto& timer : {s4, s3b, s3, s3}) ASSERT_TRUE(fs.add_step_timer(timer));
  EXPECT_EQ(*fs.list_due_step_timers(3, t.plus(kNs), 10), (std::vector<StepTimer>{s3, s3b}));
  EXPECT_TRUE(fs.list_due_step_timers(3, t, 10)->empty());
  ASSERT_TRUE(fs.remove_step_timer(s3));
  EXPECT_EQ(*fs.list_due_step_timers(3, Instant::max(), 10), (std::vector<StepTimer>{s3b}));
  const RunTimer r1{0, t, "o", "r", "deadline", 1};
  ASSERT_TRUE(fs.add_run_timer(r1));
  EXPECT_EQ(*fs.list_due_run_timers(0, Instant::max(), 1), (std::vector<RunTimer>{r1}));
  ASSERT_TRUE(fs.remove_run_timer(r1));
  EXPECT_TRUE(fs.list_due_run_timers(0, Instant::max(), 1)->empty());

  EXPECT_EQ(*fs.reserve_flow_key("o", "k", t), (Reservation{std::nullopt, true}));
  EXPECT_EQ(*fs.reserve_flow_key("o", "k", t), (Reservation{std::nullopt, false}));
  ASSERT_TRUE(fs.set_flow_key_value("o", "never-reserved", "v"));
  EXPECT_EQ(*fs.reserve_flow_key("o", "never-reserved", t), (Reservation{"v", false}));
}

TEST_F(FlowTest, RunSlotsAndTheRunQueue) {
  EXPECT_FALSE(*fs.set_run_slots("o", "f", {"r1"}, 1));
  EXPECT_FALSE(fs.get_run_slots("o", "f")->has_value());
  EXPECT_TRUE(*fs.set_run_slots("o", "f", {"r2", "r1"}, 0));
  EXPECT_FALSE(*fs.set_run_slots("o", "f", {"r3"}, 0));
  EXPECT_EQ(**fs.get_run_slots("o", "f"), (RunSlots{{"r1", "r2"}, 1}));
  EXPECT_TRUE(*fs.set_run_slots("o", "f", {}, 1));
  EXPECT_EQ(**fs.get_run_slots("o", "f"), (RunSlots{{}, 2}));

  const Instant t = at_ms(5);
  for (const auto& q : {QueuedRun{t, "r2"}, QueuedRun{t, "r1"}, QueuedRun{t.minus(kNs), "r9"}, QueuedRun{t, "r1"}})
    ASSERT_TRUE(fs.enqueue_run("o", "f", q));
  EXPECT_EQ(*fs.list_queued_runs("o", "f", 10),
            (std::vector<QueuedRun>{{t.minus(kNs), "r9"}, {t, "r1"}, {t, "r2"}}));
  EXPECT_TRUE(fs.list_queued_runs("o", "f", 0)->empty());
  ASSERT_TRUE(fs.remove_queued_run("o", "f", {t, "r1"}));
  EXPECT_EQ(fs.list_queued_runs("o", "f", 10)->size(), 2u);
}

TEST_F(FlowTest, NoticesAreCreatedOnceAndFinalStaysFinal) {
  FlowNoticeRecord notice;
  notice.organisation_id = "o";
  notice.notice_key = "n";
  EXPECT_EQ(*fs.ensure_flow_notice(notice), notice);
  FlowNoticeRecord other = notice;
  other.summary = "second";
  EXPECT_EQ(*fs.ensure_flow_notice(other), notice);

  EXPECT_TRUE(*fs.update_flow_notice("o", "n", 0, 1, NoticeReference{"msg", 7}));
  EXPECT_FALSE(*fs.update_flow_notice("o", "n", 0, 1, std::nullopt));
  EXPECT_TRUE(*fs.update_flow_notice("o", "n", 1, 2, std::nullopt));  // an absent reference clears it
  EXPECT_EQ((*fs.get_flow_notice("o", "n"))->reference, std::nullopt);
  EXPECT_FALSE(*fs.update_flow_notice("o", "missing", 0, 1, std::nullopt));

  EXPECT_TRUE(*fs.set_flow_notice_state("o", "n", 1));
  EXPECT_FALSE(*fs.update_flow_notice("o", "n", 2, 3, std::nullopt));  // left state 0
  EXPECT_TRUE(*fs.set_flow_notice_state("o", "n", 2));
  EXPECT_FALSE(*fs.set_flow_notice_state("o", "n", 1));
  EXPECT_TRUE(*fs.set_flow_notice_state("o", "n", 2));
  EXPECT_EQ((*fs.get_flow_notice("o", "n"))->state, 2);
  EXPECT_FALSE(*fs.set_flow_notice_state("o", "missing", 1));
}

TEST_F(FlowTest, CooldownsCountsAndTriggerRecords) {
  const Instant t = at_ms(1'000'000);
  const seconds minute(60);
  EXPECT_TRUE(*fs.take_trigger_cooldown("o", "t", "k", t, minute));
  EXPECT_FALSE(*fs.take_trigger_cooldown("o", "t", "k", t, minute));
  EXPECT_FALSE(*fs.take_trigger_cooldown("o", "t", "k", t.plus(minute).minus(kNs), minute));
  EXPECT_FALSE(*fs.take_trigger_cooldown("o", "t", "k", t.minus(minute), Ttl::zero()));  // earlier than stored
  EXPECT_EQ(*fs.get_trigger_cooldown("o", "t", "k"), t);
  EXPECT_TRUE(*fs.take_trigger_cooldown("o", "t", "k", t.plus(minute), minute));
  EXPECT_TRUE(*fs.take_trigger_cooldown("o", "t", "k", t.plus(minute), Ttl::zero()));

  const Instant ten = at_ms(36'000'000), eleven = at_ms(39'600'000);
  EXPECT_EQ(*fs.count_trigger_firing("o", "t", ten), 1u);
  EXPECT_EQ(*fs.count_trigger_firing("o", "t", ten), 2u);
  EXPECT_EQ(*fs.count_trigger_firing("o", "t", eleven), 1u);

  EXPECT_TRUE(*fs.add_flow_marker("a", "b", t));
  EXPECT_FALSE(*fs.add_flow_marker("a", "b", t.plus(minute)));
  EXPECT_TRUE(*fs.has_flow_marker("a", "b"));
  TriggerEntry entry{"o", "t", "scope", "item", "v1", 1, 2, 3};
  ASSERT_TRUE(fs.put_trigger_entry(entry));
  entry.value = "v2";
  ASSERT_TRUE(fs.put_trigger_entry(entry));
  EXPECT_EQ(**fs.get_trigger_entry("o", "t", "scope", "item"), entry);
  ASSERT_TRUE(fs.put_trigger_entry({"o", "t2", "scope", "item", "x", 0, 0, 0}));
  ASSERT_TRUE(fs.put_trigger_entry({"o2", "t", "scope", "item", "x", 0, 0, 0}));
  ASSERT_TRUE(fs.take_trigger_cooldown("o", "t2", "k", t, minute));

  ASSERT_TRUE(fs.delete_trigger_records("o", "t"));
  EXPECT_FALSE(fs.get_trigger_entry("o", "t", "scope", "item")->has_value());
  EXPECT_FALSE(fs.get_trigger_cooldown("o", "t", "k")->has_value());
  EXPECT_EQ(*fs.count_trigger_firing("o", "t", ten), 1u);  // the count started over
  EXPECT_TRUE(fs.get_trigger_entry("o", "t2", "scope", "item")->has_value());
  EXPECT_TRUE(fs.get_trigger_entry("o2", "t", "scope", "item")->has_value());
  EXPECT_TRUE(fs.get_trigger_cooldown("o", "t2", "k")->has_value());
  EXPECT_TRUE(*fs.has_flow_marker("a", "b"));
  ASSERT_TRUE(fs.delete_trigger_entry("o", "t2", "scope", "item"));
  EXPECT_FALSE(fs.get_trigger_entry("o", "t2", "scope", "item")->has_value());
}

// Writes and clears are ordered by their instants, not by when they arrive.
TEST_F(FlowTest, FlowStateFollowsTheInstantsOfWritesAndClears) {
  const Instant t1 = at_ms(1), t2 = at_ms(2), t3 = at_ms(3), t4 = at_ms(4);
  EXPECT_TRUE(fs.list_flow_state("o", "f")->empty());
  write_state(t3, {{"k", "3"}, {"B", "b"}, {"a", "a"}});
  write_state(t2, {{"k", "2"}});  // older than the stored entry: skipped
  EXPECT_EQ(state_of(), (std::map<std::string, std::string>{{"B", "b"}, {"a", "a"}, {"k", "3"}}));
  write_state(t3, {{"k", "3b"}, {"a", std::nullopt}});  // a tie is written; no value deletes
  write_state(t2, {{"a", "old"}});                      // older than the deletion
  EXPECT_EQ(state_of(), (std::map<std::string, std::string>{{"B", "b"}, {"k", "3b"}}));
  const auto listed = *fs.list_flow_state("o", "f");
  EXPECT_EQ(listed.front().key, "B");  // byte order
  EXPECT_EQ(listed.front().updated_at, t3);

  write_state(t4, {{"late", "x"}});
  ASSERT_TRUE(fs.clear_flow_state("o", "f", t3, events({"e1"})));
  EXPECT_EQ(state_of(), (std::map<std::string, std::string>{{"late", "x"}}));
  write_state(t3, {{"k", "again"}});  // not later than the clear: the whole write is ignored
  ASSERT_TRUE(fs.clear_flow_state("o", "f", t1, events({"e2"})));
  write_state(t3, {{"k", "again"}});  // the later clear still stands
  EXPECT_EQ(state_of(), (std::map<std::string, std::string>{{"late", "x"}}));

  ASSERT_TRUE(fs.clear_flow_state("o", "fresh", t1, events({"e3"})));
  write_state(t1, {}, "fresh");
  EXPECT_TRUE(fs.list_flow_state("o", "fresh")->empty());
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2", "e3"}));
}

TEST_F(FlowTest, RemovingARunsRecordsAndAWholeFlow) {
  for (const char* key : {"x:r1:a", "y:r1:", "x:r10:a", "r1:a", "x:y:r1:a"}) fs.reserve_flow_key("o", key, {});
  fs.reserve_flow_key("o2", "x:r1:a", {});
  fs.put_run_step(step("r1", "s", 0));
  fs.append_run_event("o", "r1", "e", "{}", seconds(60));
  ASSERT_TRUE(fs.delete_run_records("o", "r1"));
  EXPECT_TRUE(fs.list_run_steps("o", "r1")->empty());
  EXPECT_TRUE(fs.list_run_events("o", "r1", 0, 10)->empty());
  for (const char* key : {"x:r1:a", "y:r1:"}) EXPECT_TRUE(fs.reserve_flow_key("o", key, {})->reserved) << key;
  for (const char* key : {"x:r10:a", "r1:a", "x:y:r1:a"}) EXPECT_FALSE(fs.reserve_flow_key("o", key, {})->reserved) << key;
  EXPECT_FALSE(fs.reserve_flow_key("o2", "x:r1:a", {})->reserved);
  ASSERT_TRUE(fs.delete_run_records("o", "nothing"));

  // A flow with a live run, an expired run, activations, state, slots, queue and claims.
  FlowRecord flow;
  flow.organisation_id = "o";
  flow.id = "f";
  fs.create_flow(flow, {});
  fs.create_run(run("live", at_ms(1)), {});
  FlowRunRecord expired = run("expired", at_ms(2));
  expired.expires_at = now();
  fs.create_run(expired, {});
  fs.create_run(run("kept", at_ms(3), "g"), {});
  for (const char* r : {"live", "expired"}) {
    fs.put_run_step(step(r, "s", 0));
    fs.append_run_event("o", r, "e", "{}", seconds(60));
  }
  const Instant due = at_ms(50);
  fs.create_activation(activation("f", 1, due), {});
  fs.create_activation(activation("f", 7, std::nullopt), {});
  write_state(at_ms(1), {{"k", "v"}});
  fs.set_run_slots("o", "f", {"live"}, 0);
  fs.enqueue_run("o", "f", {at_ms(1), "q"});
  fs.claim_test_run("o", "f", "u", "t", seconds(60));
  fs.add_version_hold("o", "file", "v", "run:live:history");

  ASSERT_TRUE(fs.delete_flow("o", "f"));
  EXPECT_FALSE(fs.get_flow("o", "f")->has_value());
  EXPECT_FALSE(fs.get_run("o", "live")->has_value());
  EXPECT_TRUE(fs.list_activations("o", "f", 10)->empty());
  EXPECT_FALSE(fs.get_run_slots("o", "f")->has_value());
  EXPECT_TRUE(fs.list_queued_runs("o", "f", 10)->empty());
  EXPECT_TRUE(fs.list_flow_state("o", "f")->empty());
  EXPECT_EQ(*fs.claim_test_run("o", "f", "u", "t2", seconds(60)), std::nullopt);
  EXPECT_TRUE(fs.list_run_steps("o", "live")->empty());
  EXPECT_EQ(fs.list_run_steps("o", "expired")->size(), 1u);  // an expired run's records stay
  EXPECT_TRUE(fs.get_run("o", "kept")->has_value());
  EXPECT_EQ(fs.list_due_activations(due_bucket("f"), Instant::max(), 10)->size(), 1u);  // the index keeps it
  EXPECT_TRUE(fs.get_version_holds("o", "file", "v")->has_value());
  EXPECT_TRUE(*fs.create_run(expired, {}));  // the expired run's record itself went
}

TEST_F(FlowTest, SpaceQueuesAndFileWriteMarks) {
  const Instant t = at_ms(7);
  const SpaceQueueEntry later{"o", "s", "a", "1", t.plus(kNs), 0};
  const SpaceQueueEntry b{"o", "s", "b", "1", t, 0}, a2{"o", "s", "a", "2", t, 0}, a1{"o", "s", "a", "1", t, 0};
  for (const auto& e : {later, b, a2, a1}) ASSERT_TRUE(fs.put_space_queue_entry(e));
  SpaceQueueEntry a1_again = a1;
  a1_again.attempts = 3;
  ASSERT_TRUE(fs.put_space_queue_entry(a1_again));
  EXPECT_EQ(*fs.list_space_queue("o", "s", 10), (std::vector<SpaceQueueEntry>{a1_again, a2, b, later}));
  EXPECT_EQ(fs.list_space_queue("o", "s", 2)->size(), 2u);
  SpaceQueueEntry off_by_one = later;
  off_by_one.at = later.at.plus(kNs);
  ASSERT_TRUE(fs.remove_space_queue_entry(off_by_one));
  EXPECT_EQ(fs.list_space_queue("o", "s", 10)->size(), 4u);
  ASSERT_TRUE(fs.remove_space_queue_entry(later));
  EXPECT_EQ(fs.list_space_queue("o", "s", 10)->size(), 3u);

  ASSERT_TRUE(fs.put_file_write_mark({"o", "s", "w", "ctx", "f1", std::nullopt, t}));
  ASSERT_TRUE(fs.put_file_write_mark({"o", "s", "w", "ctx", "f2", std::string(), t}));  // same key
  ASSERT_TRUE(fs.put_file_write_mark({"o", "s", "w2", "ctx", "f3", "d", t}));
  ASSERT_TRUE(fs.put_file_write_mark({"o", "s2", "w", "ctx", "f4", std::nullopt, t}));
  const auto marks = *fs.list_file_write_marks("o", "s", "w");
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].target, "f2");
  EXPECT_TRUE(fs.list_file_write_marks("o", "s", "never")->empty());

  ASSERT_TRUE(fs.delete_space_flow_data("o", "s"));
  EXPECT_TRUE(fs.list_space_queue("o", "s", 10)->empty());
  EXPECT_TRUE(fs.list_file_write_marks("o", "s", "w")->empty());
  EXPECT_TRUE(fs.list_file_write_marks("o", "s", "w2")->empty());
  EXPECT_EQ(fs.list_file_write_marks("o", "s2", "w")->size(), 1u);
}

}  // namespace
}  // namespace ruk::store::memory::testing
