// The trigger store: triggers with their due index at its bound, fires recorded once and finished
// once, schedule advances, exact pages of fires, notice throttling, secrets, delivery claims,
// e-mail addresses and followers.
#include <gtest/gtest.h>

#include "memory_fixture.hpp"
#include "ruk/core/store/due_bucket.hpp"
#include "ruk/core/store/memory/state/trigger_state.hpp"
#include "ruk/core/store/trigger_store.hpp"

namespace ruk::store::memory::testing {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;
constexpr nanoseconds kNs{1};

TriggerRecord trigger(const std::string& id, std::optional<Instant> next, std::uint64_t revision = 1,
                      const std::string& org = "o") {
  TriggerRecord t;
  t.organisation_id = org;
  t.id = id;
  t.workflow_id = "f";
  t.next_run_at = next;
  t.revision = revision;
  return t;
}

struct TriggerTest : MemoryStoreTest {
  TriggerStore& ts = *stores.trigger_store;
  Instant now() { return utc->now(); }

  TriggerFire fire(const std::string& id, Instant at, FireStatus status = FireStatus::kQueued,
                   const std::string& trigger_id = "t") {
    TriggerFire f;
    f.organisation_id = "o";
    f.trigger_id = trigger_id;
    f.id = id;
    f.at = at;
    f.expires_at = now().plus(hours(24));
    f.status = status;
    return f;
  }
  TriggerFire finished(TriggerFire f, FireStatus status) {
    f.status = status;
    return f;
  }
  std::vector<std::string> fire_ids(const Page<TriggerFire>& page) {
    std::vector<std::string> out;
    for (const auto& f : page.items) out.push_back(f.id);
    return out;
  }
};

TEST_F(TriggerTest, TriggersKeepTheirDueEntryWhileTheyHaveANextRun) {
  const Instant t = at_ns(9'000'000'001);
  const std::int32_t bucket = due_bucket("trigger-1");
  EXPECT_EQ(bucket, 6);  // fixed vector: SHA-256 byte 1 AND 0x0F
  const TriggerRecord first = trigger("trigger-1", t);
  ASSERT_TRUE(ts.put_trigger(first, events({"e1"})));
  const auto dup = ts.put_trigger(first, events({"refused"}));
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error(), StoreError::conflict("trigger"));

  EXPECT_TRUE(ts.list_due_triggers(bucket, t.minus(kNs), 10)->empty());
  EXPECT_EQ(*ts.list_due_triggers(bucket, t, 10), (std::vector<TriggerDue>{{bucket, t, "trigger-1", "o"}}));
  EXPECT_TRUE(ts.list_due_triggers(bucket, t, 0)->empty());

  TriggerRecord paused = trigger("trigger-1", t, 2);
  paused.status = TriggerStatus::kPaused;
  EXPECT_FALSE(*ts.update_trigger(trigger("trigger-1", t, 0), paused, events({"refused"})));
  EXPECT_TRUE(*ts.update_trigger(first, paused, events({"e2"})));
  EXPECT_EQ(ts.list_due_triggers(bucket, t, 10)->size(), 1u);  // only next_run_at decides
  EXPECT_TRUE(*ts.update_trigger(paused, trigger("trigger-1", std::nullopt, 3), {}));
  EXPECT_TRUE(ts.list_due_triggers(bucket, Instant::max(), 10)->empty());
  EXPECT_TRUE(*ts.update_trigger(trigger("trigger-1", std::nullopt, 3), trigger("trigger-1", t, 4), {}));
  ASSERT_TRUE(ts.remove_due_trigger({(bucket + 1) % 16, t, "trigger-1", "o"}));  // wrong bucket: nothing
  EXPECT_EQ(ts.list_due_triggers(bucket, t, 10)->size(), 1u);
  ASSERT_TRUE(ts.remove_due_trigger({bucket, t, "trigger-1", "o"}));
  EXPECT_TRUE(ts.list_due_triggers(bucket, t, 10)->empty());
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2"}));

  ASSERT_TRUE(ts.put_trigger(trigger("trigger-1", std::nullopt, 1, "a-org"), {}));
  EXPECT_EQ(*ts.find_trigger_organisation("trigger-1"), "a-org");
  EXPECT_FALSE(ts.find_trigger_organisation("none")->has_value());
  ASSERT_TRUE(ts.put_trigger(trigger("t0", std::nullopt), {}));
  EXPECT_EQ(ts.list_flow_triggers("o", "f")->size(), 2u);
  EXPECT_EQ(ts.list_triggers_of("o")->front().id, "t0");
}

TEST_F(TriggerTest, DeletingATriggerTakesItsSecretsAndNoticeTimesNotItsFires) {
  const TriggerRecord t = trigger("t", now());
  ASSERT_TRUE(ts.put_trigger(t, {}));
  ASSERT_TRUE(ts.change_trigger_secrets("o", "t", std::vector<TriggerSecret>{{"o", "t", "s1", "sealed", {}, {}, {}}}, {},
                                        {}));
  EXPECT_TRUE(*ts.allow_trigger_notice("o", "t", 1, now(), hours(1)));
  ASSERT_TRUE(ts.record_trigger_fire(fire("f1", now()), {}));

  EXPECT_TRUE(*ts.delete_trigger(trigger("missing", std::nullopt), events({"refused"})));
  EXPECT_FALSE(*ts.delete_trigger(trigger("t", now(), 0), events({"refused"})));
  EXPECT_EQ(ts.list_trigger_secrets("o", "t")->size(), 1u);
  EXPECT_TRUE(*ts.delete_trigger(t, events({"e1"})));
  EXPECT_TRUE(ts.list_trigger_secrets("o", "t")->empty());
  EXPECT_FALSE(*ts.allow_trigger_notice("o", "t", 1, now(), hours(1)));  // no trigger
  EXPECT_TRUE(ts.list_due_triggers(due_bucket("t"), Instant::max(), 10)->empty());
  EXPECT_TRUE(ts.get_trigger_fire("o", "t", now(), "f1")->has_value());
  ASSERT_TRUE(ts.put_trigger(t, {}));
  EXPECT_TRUE(*ts.allow_trigger_notice("o", "t", 1, now(), hours(1)));  // the old time went with it
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1"}));
}

TEST_F(TriggerTest, FiresAreRecordedOnceWhileLiveAndFinishedOnce) {
  ASSERT_TRUE(ts.put_trigger(trigger("t", std::nullopt), {}));
  const Instant at = at_ms(1'000);
  const TriggerFire f = fire("fire-1", at);
  EXPECT_TRUE(*ts.record_trigger_fire(f, events({"e1"})));
  EXPECT_FALSE(*ts.record_trigger_fire(f, events({"refused"})));
  EXPECT_EQ(due_bucket("fire-1"), 6);
  EXPECT_TRUE(ts.list_due_trigger_fires(6, at, 10)->empty());  // strictly before now
  EXPECT_EQ(*ts.list_due_trigger_fires(6, at.plus(kNs), 10), (std::vector<FireDue>{{6, at, "fire-1", "o", "t"}}));
  EXPECT_TRUE(*ts.record_trigger_fire(fire("skipped", at, FireStatus::kSkipped), {}));
  EXPECT_TRUE(*ts.record_trigger_fire(fire("rejected", at, FireStatus::kRejected), {}));
  EXPECT_EQ(with_state<TriggerState>([](TriggerState& s) { return s.fire_due.size(); }), 1u);  // finished: none

  EXPECT_TRUE(*ts.start_trigger_fire(f));
  EXPECT_TRUE(*ts.start_trigger_fire(f));
  EXPECT_EQ((*ts.get_trigger_fire("o", "t", at, "fire-1"))->status, FireStatus::kRunning);
  EXPECT_EQ(ts.list_due_trigger_fires(6, Instant::max(), 10)->size(), 1u);  // starting keeps the entry

  const FireOutcome done = *ts.finish_trigger_fire(finished(f, FireStatus::kSucceeded), events({"e2"}));
  ASSERT_TRUE(done.applied);
  EXPECT_EQ(done.trigger->last_run, (LastRun{at, FireStatus::kSucceeded}));
  EXPECT_EQ(done.trigger->revision, 2u);
  EXPECT_EQ(*ts.finish_trigger_fire(finished(f, FireStatus::kFailed), events({"refused"})), FireOutcome{});
  EXPECT_FALSE(*ts.start_trigger_fire(f));
  EXPECT_TRUE(ts.list_due_trigger_fires(6, Instant::max(), 10)->empty());

  // A gone fire is replaced by a new one with the same keys.
  TriggerFire short_lived = fire("fire-2", at);
  short_lived.expires_at = now().plus(seconds(1));
  ASSERT_TRUE(ts.record_trigger_fire(short_lived, {}));
  utc->advance(seconds(1));
  EXPECT_FALSE(ts.get_trigger_fire("o", "t", at, "fire-2")->has_value());
  EXPECT_FALSE(*ts.start_trigger_fire(short_lived));
  EXPECT_TRUE(*ts.record_trigger_fire(fire("fire-2", at), {}));
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2"}));
}

TEST_F(TriggerTest, OutcomesCountFailuresInARowAndKeepTheNewestLastRun) {
  ASSERT_TRUE(ts.put_trigger(trigger("t", std::nullopt), {}));
  const FireStatus outcomes[] = {FireStatus::kFailed, FireStatus::kFailed, FireStatus::kFailed,
                                 FireStatus::kSkipped, FireStatus::kSucceeded};
  const std::uint32_t failures[] = {1, 2, 3, 3, 0};
  for (int i = 0; i < 5; ++i) {
    const TriggerFire f = fire("f" + std::to_string(i), at_ms(100 + i));
    ts.record_trigger_fire(f, {});
    const auto outcome = *ts.finish_trigger_fire(finished(f, outcomes[i]), {});
    EXPECT_EQ(outcome.trigger->consecutive_failures, failures[i]) << i;
    EXPECT_EQ(outcome.trigger->revision, 2u + i);
  }
  const TriggerFire late = fire("late", at_ms(50));
  ts.record_trigger_fire(late, {});
  EXPECT_EQ(ts.finish_trigger_fire(finished(late, FireStatus::kFailed), {})->trigger->last_run,
            (LastRun{at_ms(104), FireStatus::kSucceeded}));
  const TriggerFire tie = fire("tie", at_ms(104));
  ts.record_trigger_fire(tie, {});
  EXPECT_EQ(ts.finish_trigger_fire(finished(tie, FireStatus::kFailed), {})->trigger->last_run,
            (LastRun{at_ms(104), FireStatus::kFailed}));

  const TriggerFire orphan = fire("orphan", at_ms(1), FireStatus::kQueued, "deleted-trigger");
  ts.record_trigger_fire(orphan, {});
  EXPECT_EQ(*ts.finish_trigger_fire(finished(orphan, FireStatus::kSucceeded), {}), (FireOutcome{true, std::nullopt}));
  EXPECT_EQ((*ts.get_trigger_fire("o", "deleted-trigger", at_ms(1), "orphan"))->status, FireStatus::kSucceeded);
}

TEST_F(TriggerTest, ScheduleAdvancesOnceFromTheTimeTheCallerSaw) {
  const Instant t1 = at_ms(60'000), t2 = at_ms(120'000);
  ASSERT_TRUE(ts.put_trigger(trigger("t", t1), {}));
  ScheduleAdvance tick{"o", "t", {fire("b", t1), fire("a", t1)}, t1, t2, t1};
  const auto advanced = *ts.advance_trigger_schedule(tick, events({"e1"}));
  ASSERT_TRUE(advanced);
  EXPECT_EQ(advanced->fire_ids, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(advanced->trigger.next_run_at, t2);
  EXPECT_EQ(advanced->trigger.last_fired_at, t1);
  EXPECT_EQ(advanced->trigger.revision, 2u);
  const std::int32_t bucket = due_bucket("t");
  EXPECT_EQ(*ts.list_due_triggers(bucket, Instant::max(), 10), (std::vector<TriggerDue>{{bucket, t2, "t", "o"}}));
  EXPECT_FALSE(ts.advance_trigger_schedule(tick, events({"refused"}))->has_value());  // it moved on

  // A live twin is left out of the ids; an absent next time leaves no due entry.
  ScheduleAdvance last{"o", "t", {fire("a", t1), fire("c", t2)}, t2, std::nullopt, t2};
  EXPECT_EQ((*ts.advance_trigger_schedule(last, {}))->fire_ids, (std::vector<std::string>{"c"}));
  EXPECT_TRUE(ts.list_due_triggers(bucket, Instant::max(), 10)->empty());

  TriggerRecord paused = trigger("p", t1);
  paused.status = TriggerStatus::kPaused;
  ASSERT_TRUE(ts.put_trigger(paused, {}));
  EXPECT_FALSE(ts.advance_trigger_schedule({"o", "p", {}, t1, t2, t1}, {})->has_value());
  EXPECT_FALSE(ts.advance_trigger_schedule({"o", "missing", {}, t1, t2, t1}, {})->has_value());
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1"}));
}

// Pages continue right after the last fire answered; an instant alone means strictly earlier.
TEST_F(TriggerTest, FirePagesKeepTheExactPosition) {
  const Instant t = at_ms(1'700'000'000'123);
  for (const char* id : {"a", "b"}) ts.record_trigger_fire(fire(id, t), {});
  ts.record_trigger_fire(fire("new", t.plus(minutes(1))), {});
  ts.record_trigger_fire(fire("old", t.minus(minutes(1))), {});
  TriggerFire gone = fire("gone", t.plus(minutes(2)));
  gone.expires_at = now();
  ts.record_trigger_fire(gone, {});

  const auto first = *ts.list_trigger_events("o", "t", std::nullopt, 2);
  EXPECT_EQ(fire_ids(first), (std::vector<std::string>{"new", "b"}));
  ASSERT_TRUE(first.next_cursor);
  EXPECT_EQ(*first.next_cursor, "2023-11-14T22:13:20.123Z|b");
  const auto second = *ts.list_trigger_events("o", "t", decode_time_cursor(*first.next_cursor), 2);
  EXPECT_EQ(fire_ids(second), (std::vector<std::string>{"a", "old"}));
  EXPECT_FALSE(second.next_cursor);
  EXPECT_EQ(fire_ids(*ts.list_trigger_events("o", "t", TimeCursor{t, std::nullopt}, 5)),
            (std::vector<std::string>{"old"}));
  EXPECT_TRUE(ts.list_trigger_events("o", "t", std::nullopt, 0)->items.empty());
  EXPECT_TRUE(ts.list_trigger_events("o", "other", std::nullopt, 5)->items.empty());
  // Sub-millisecond instants keep their precision in the cursor.
  EXPECT_EQ(encode_time_cursor(at_ns(1'700'000'000'123'456'789), "x", CursorZone::kMillisZ),
            "2023-11-14T22:13:20.123456789Z|x");
}

TEST_F(TriggerTest, NoticesSecretsAndDeliveryClaims) {
  ASSERT_TRUE(ts.put_trigger(trigger("t", std::nullopt), {}));
  const Instant t = at_ms(0);
  EXPECT_TRUE(*ts.allow_trigger_notice("o", "t", 2, t, hours(1)));
  EXPECT_FALSE(*ts.allow_trigger_notice("o", "t", 2, t.plus(minutes(59)), hours(1)));
  EXPECT_TRUE(*ts.allow_trigger_notice("o", "t", 1, t.plus(minutes(59)), hours(1)));  // kinds are apart
  EXPECT_FALSE(*ts.allow_trigger_notice("o", "t", 2, t.minus(minutes(1)), hours(1)));
  EXPECT_TRUE(*ts.allow_trigger_notice("o", "t", 2, t.plus(hours(1)), hours(1)));  // exactly the interval
  EXPECT_FALSE(*ts.allow_trigger_notice("o", "missing", 2, t, hours(1)));

  ASSERT_TRUE(ts.change_trigger_secrets("o", "x", {}, {}, events({"e1"})));
  EXPECT_TRUE(ts.list_trigger_secrets("o", "x")->empty());
  const TriggerSecret s1{"o", "t", "s1", "old", {}, t, {}}, s2{"o", "t", "s2", "two", {}, t, t};
  ASSERT_TRUE(ts.change_trigger_secrets("o", "t", std::vector{s2, s1}, {}, {}));
  const TriggerSecret s1_new{"o", "t", "s1", "new", "s0", t, {}};
  ASSERT_TRUE(ts.change_trigger_secrets("o", "t", std::vector{s1_new}, std::vector<std::string>{"s1", "nope"}, {}));
  EXPECT_EQ(*ts.list_trigger_secrets("o", "t"), (std::vector<TriggerSecret>{s1_new, s2}));

  const DeliveryClaim a{"req-a", "fire-a", t}, b{"req-b", "fire-b", t};
  EXPECT_EQ(*ts.claim_trigger_delivery("t", "id:1", a), std::nullopt);
  utc->advance(hours(23));
  EXPECT_EQ(*ts.claim_trigger_delivery("t", "id:1", a), std::nullopt);  // its own claim, not renewed
  EXPECT_EQ(*ts.claim_trigger_delivery("t", "id:1", b), a);
  utc->advance(hours(1));
  EXPECT_EQ(*ts.claim_trigger_delivery("t", "id:1", b), std::nullopt);  // a day after the first claim
  ASSERT_TRUE(ts.release_trigger_delivery("t", "id:1", "req-a"));
  EXPECT_EQ(*ts.claim_trigger_delivery("t", "id:1", a), b);
  ASSERT_TRUE(ts.release_trigger_delivery("t", "id:1", "req-b"));
  EXPECT_EQ(*ts.claim_trigger_delivery("t", "id:1", a), std::nullopt);

  EXPECT_FALSE(ts.get_notice_reference("o", "u", "f", 2)->has_value());
  ASSERT_TRUE(ts.put_notice_reference("o", "u", "f", 2, "ref-1"));
  ASSERT_TRUE(ts.put_notice_reference("o", "u", "f", 2, "ref-2"));
  EXPECT_EQ(*ts.get_notice_reference("o", "u", "f", 2), "ref-2");
  EXPECT_FALSE(ts.get_notice_reference("o", "u", "f", 1)->has_value());
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1"}));
}

TEST_F(TriggerTest, EmailAddressesAndFollowers) {
  const EmailAddressClaim first{"in@x.example", "o", "s", "t1"};
  EXPECT_TRUE(*ts.claim_email_address(first));
  EXPECT_TRUE(*ts.claim_email_address(first));
  EXPECT_FALSE(*ts.claim_email_address({"in@x.example", "o2", "s2", "t2"}));
  EXPECT_EQ(**ts.get_email_address("in@x.example"), first);
  EXPECT_TRUE(*ts.claim_email_address({"IN@x.example", "o", "s", "t2"}));  // case is not folded
  ASSERT_TRUE(ts.release_email_address("in@x.example", "t2"));
  EXPECT_TRUE(ts.get_email_address("in@x.example")->has_value());
  ASSERT_TRUE(ts.release_email_address("in@x.example", "t1"));
  EXPECT_TRUE(*ts.claim_email_address({"in@x.example", "o", "s", "t2"}));

  ASSERT_TRUE(ts.follow_flow("o", "f2", "u", events({"e1"})));
  ASSERT_TRUE(ts.follow_flow("o", "f2", "u", events({"e2"})));
  ASSERT_TRUE(ts.follow_flow("o", "f1", "u", {}));
  ASSERT_TRUE(ts.follow_flow("o", "f3", "u", {}));
  ASSERT_TRUE(ts.follow_flow("o2", "f0", "u", {}));
  ASSERT_TRUE(ts.unfollow_flow("o", "f3", "u", events({"e3"})));
  ASSERT_TRUE(ts.unfollow_flow("o", "f3", "nobody", events({"e4"})));
  EXPECT_EQ(*ts.list_flow_followers("o", "f2"), (std::vector<std::string>{"u"}));
  EXPECT_EQ(*ts.list_followed_flows("o", "u"), (std::vector<std::string>{"f1", "f2"}));
  EXPECT_TRUE(ts.list_flow_followers("o", "none")->empty());
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2", "e3", "e4"}));
}

}  // namespace
}  // namespace ruk::store::memory::testing
