// The SQLite store's answers for the areas the Local organisation does not keep: one row per slot
// of each interface, in slot order, with the fixed answer of that slot.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ruk/core/store/flow_store.hpp"
#include "ruk/core/store/trigger_store.hpp"
#include "sqlite/sqlite_harness.hpp"

namespace ruk::store::testing {
namespace {

constexpr const char* kNoFlows = "flows are not available in the Local organisation";
const std::string kText = "x";
const std::vector<OutboxEvent> kEvents{OutboxEvent{"e", 0, "test.changed", "o", "", {}, {}}};

// How an answer reads: the failure with its fixed text, or the shape of the value.
template <class T>
std::string answer_of(const StoreResult<T>& result) {
  if (!result) {
    const StoreError& e = result.error();
    return e.kind() == StoreErrorKind::kBackend && e.text() == kNoFlows ? "fails" : "wrong error: " + e.message();
  }
  if constexpr (std::is_void_v<T>) {
    return "nothing";
  } else {
    const T& value = *result;
    if constexpr (std::is_same_v<T, bool>) {
      return value ? "true" : "false";
    } else if constexpr (std::is_same_v<T, std::optional<RunSlots>>) {
      return value == RunSlots{} ? "empty set, version 0" : "other";
    } else if constexpr (requires { value.has_value(); }) {
      return value ? "some" : "none";
    } else if constexpr (requires { value.items; }) {
      return value.items.empty() && !value.next_cursor ? "empty page" : "page";
    } else if constexpr (std::is_same_v<T, CapabilitySet>) {
      return value == CapabilitySet{} ? "empty set, version 0" : "other";
    } else if constexpr (std::is_same_v<T, FireOutcome>) {
      return value == FireOutcome{} ? "false and no item" : "other";
    } else if constexpr (requires { value.empty(); }) {
      return value.empty() ? "empty" : "not empty";
    } else {
      return "value";
    }
  }
}

template <class Iface>
struct Slot {
  const char* operation;
  std::function<std::string(Iface&)> call;
  const char* answer;
};

struct LocalStubsTest : ::testing::Test {
  std::unique_ptr<SqliteHarness> h = SqliteFactory::make();

  template <class Iface>
  void expect_answers(Iface& store, const std::vector<Slot<Iface>>& slots) {
    for (const auto& slot : slots) EXPECT_EQ(slot.call(store), slot.answer) << slot.operation;
    // The stubs keep nothing: a second round answers the same.
    for (const auto& slot : slots) EXPECT_EQ(slot.call(store), slot.answer) << slot.operation << " (again)";
  }
};

TEST_F(LocalStubsTest, FlowStoreAnswersEverySlot) {
  using Iface = FlowStore;
  const std::vector<Slot<Iface>> slots{
      {"get_flow", [](Iface& s) { return answer_of(s.get_flow(kText, kText)); }, "none"},
      {"list_flows", [](Iface& s) { return answer_of(s.list_flows(kText)); }, "empty"},
      {"create_flow", [](Iface& s) { return answer_of(s.create_flow(FlowRecord{}, kEvents)); }, "fails"},
      {"update_flow", [](Iface& s) { return answer_of(s.update_flow(FlowRecord{}, FlowRecord{}, kEvents)); }, "fails"},
      {"create_activation", [](Iface& s) { return answer_of(s.create_activation(FlowActivationRecord{}, kEvents)); },
       "fails"},
      {"get_activation", [](Iface& s) { return answer_of(s.get_activation(kText, kText, 1)); }, "none"},
      {"list_activations", [](Iface& s) { return answer_of(s.list_activations(kText, kText, 1)); }, "empty"},
      {"update_activation",
       [](Iface& s) { return answer_of(s.update_activation(FlowActivationRecord{}, FlowActivationRecord{}, kEvents)); },
       "fails"},
      {"list_due_activations", [](Iface& s) { return answer_of(s.list_due_activations(1, Instant{}, 1)); }, "empty"},
      {"remove_due_activation", [](Iface& s) { return answer_of(s.remove_due_activation(ActivationDue{})); },
       "nothing"},
      {"add_version_hold", [](Iface& s) { return answer_of(s.add_version_hold(kText, kText, kText, kText)); }, "fails"},
      {"release_version_hold", [](Iface& s) { return answer_of(s.release_version_hold(kText, kText, kText, kText)); },
       "nothing"},
      {"get_version_holds", [](Iface& s) { return answer_of(s.get_version_holds(kText, kText, kText)); }, "none"},
      {"mark_version_erased", [](Iface& s) { return answer_of(s.mark_version_erased(kText, kText, kText, true)); },
       "true"},
      {"put_pending_activation",
       [](Iface& s) { return answer_of(s.put_pending_activation(PendingActivation{}, Ttl{1})); }, "fails"},
      {"delete_pending_activation", [](Iface& s) { return answer_of(s.delete_pending_activation(kText)); }, "nothing"},
      {"list_pending_activations", [](Iface& s) { return answer_of(s.list_pending_activations()); }, "empty"},
      {"get_capability_set", [](Iface& s) { return answer_of(s.get_capability_set()); }, "empty set, version 0"},
      {"set_capability_set", [](Iface& s) { return answer_of(s.set_capability_set(1, std::set<std::string>{})); },
       "fails"},
      {"put_flow_capabilities", [](Iface& s) { return answer_of(s.put_flow_capabilities(FlowCapabilities{})); },
       "fails"},
      {"list_flow_capabilities", [](Iface& s) { return answer_of(s.list_flow_capabilities()); }, "empty"},
      {"update_capabilities_state", [](Iface& s) { return answer_of(s.update_capabilities_state(kText, 1, 1)); },
       "fails"},
      {"delete_flow_capabilities", [](Iface& s) { return answer_of(s.delete_flow_capabilities(kText)); }, "nothing"},
      {"create_run", [](Iface& s) { return answer_of(s.create_run(FlowRunRecord{}, kEvents)); }, "fails"},
      {"get_run", [](Iface& s) { return answer_of(s.get_run(kText, kText)); }, "none"},
      {"list_runs", [](Iface& s) { return answer_of(s.list_runs(kText, kText, std::nullopt, 1)); }, "empty page"},
      {"update_run", [](Iface& s) { return answer_of(s.update_run(FlowRunRecord{}, FlowRunRecord{}, kEvents)); },
       "fails"},
      {"put_run_step", [](Iface& s) { return answer_of(s.put_run_step(FlowStepRecord{})); }, "fails"},
      {"list_run_steps", [](Iface& s) { return answer_of(s.list_run_steps(kText, kText)); }, "empty"},
      {"append_run_event", [](Iface& s) { return answer_of(s.append_run_event(kText, kText, kText, kText, Ttl{1})); },
       "fails"},
      {"list_run_events", [](Iface& s) { return answer_of(s.list_run_events(kText, kText, 1, 1)); }, "empty"},
      {"claim_test_run", [](Iface& s) { return answer_of(s.claim_test_run(kText, kText, kText, kText, Ttl{1})); },
       "fails"},
      {"release_test_run", [](Iface& s) { return answer_of(s.release_test_run(kText, kText, kText, kText)); },
       "nothing"},
      {"get_code_summary", [](Iface& s) { return answer_of(s.get_code_summary(kText, kText, kText)); }, "none"},
      {"create_code_summary", [](Iface& s) { return answer_of(s.create_code_summary(CodeSummaryRecord{})); }, "fails"},
      {"delete_file_summaries", [](Iface& s) { return answer_of(s.delete_file_summaries(kText, kText)); }, "nothing"},
      {"put_code_summary", [](Iface& s) { return answer_of(s.put_code_summary(CodeSummaryRecord{})); }, "fails"},
      {"create_run_step", [](Iface& s) { return answer_of(s.create_run_step(FlowStepRecord{}, kEvents)); }, "fails"},
      {"get_run_step", [](Iface& s) { return answer_of(s.get_run_step(kText, kText, kText, 1)); }, "none"},
      {"update_run_step",
       [](Iface& s) { return answer_of(s.update_run_step(FlowStepRecord{}, FlowStepRecord{}, kEvents)); }, "fails"},
      {"add_step_timer", [](Iface& s) { return answer_of(s.add_step_timer(StepTimer{})); }, "fails"},
      {"list_due_step_timers", [](Iface& s) { return answer_of(s.list_due_step_timers(1, Instant{}, 1)); }, "empty"},
      {"remove_step_timer", [](Iface& s) { return answer_of(s.remove_step_timer(StepTimer{})); }, "nothing"},
      {"add_run_timer", [](Iface& s) { return answer_of(s.add_run_timer(RunTimer{})); }, "fails"},
      {"list_due_run_timers", [](Iface& s) { return answer_of(s.list_due_run_timers(1, Instant{}, 1)); }, "empty"},
      {"remove_run_timer", [](Iface& s) { return answer_of(s.remove_run_timer(RunTimer{})); }, "nothing"},
      {"reserve_flow_key", [](Iface& s) { return answer_of(s.reserve_flow_key(kText, kText, Instant{})); }, "fails"},
      {"set_flow_key_value", [](Iface& s) { return answer_of(s.set_flow_key_value(kText, kText, kText)); }, "fails"},
      {"get_run_slots", [](Iface& s) { return answer_of(s.get_run_slots(kText, kText)); }, "empty set, version 0"},
      {"set_run_slots", [](Iface& s) { return answer_of(s.set_run_slots(kText, kText, std::set<std::string>{}, 1)); },
       "fails"},
      {"enqueue_run", [](Iface& s) { return answer_of(s.enqueue_run(kText, kText, QueuedRun{})); }, "fails"},
      {"list_queued_runs", [](Iface& s) { return answer_of(s.list_queued_runs(kText, kText, 1)); }, "empty"},
      {"remove_queued_run", [](Iface& s) { return answer_of(s.remove_queued_run(kText, kText, QueuedRun{})); },
       "nothing"},
      {"ensure_flow_notice", [](Iface& s) { return answer_of(s.ensure_flow_notice(FlowNoticeRecord{})); }, "fails"},
      {"get_flow_notice", [](Iface& s) { return answer_of(s.get_flow_notice(kText, kText)); }, "none"},
      {"update_flow_notice", [](Iface& s) { return answer_of(s.update_flow_notice(kText, kText, 1, 1, std::nullopt)); },
       "fails"},
      {"set_flow_notice_state", [](Iface& s) { return answer_of(s.set_flow_notice_state(kText, kText, 1)); }, "fails"},
      {"put_trigger_entry", [](Iface& s) { return answer_of(s.put_trigger_entry(TriggerEntry{})); }, "fails"},
      {"get_trigger_entry", [](Iface& s) { return answer_of(s.get_trigger_entry(kText, kText, kText, kText)); },
       "none"},
      {"delete_trigger_entry", [](Iface& s) { return answer_of(s.delete_trigger_entry(kText, kText, kText, kText)); },
       "nothing"},
      {"add_flow_marker", [](Iface& s) { return answer_of(s.add_flow_marker(kText, kText, Instant{})); }, "true"},
      {"has_flow_marker", [](Iface& s) { return answer_of(s.has_flow_marker(kText, kText)); }, "false"},
      {"take_trigger_cooldown",
       [](Iface& s) {
         return answer_of(s.take_trigger_cooldown(kText, kText, kText, Instant{}, std::chrono::nanoseconds{1}));
       },
       "fails"},
      {"get_trigger_cooldown", [](Iface& s) { return answer_of(s.get_trigger_cooldown(kText, kText, kText)); }, "none"},
      {"count_trigger_firing", [](Iface& s) { return answer_of(s.count_trigger_firing(kText, kText, Instant{})); },
       "fails"},
      {"list_flow_state", [](Iface& s) { return answer_of(s.list_flow_state(kText, kText)); }, "empty"},
      {"write_flow_state",
       [](Iface& s) {
         return answer_of(
             s.write_flow_state(kText, kText, FlowStateWriter{}, std::span<const FlowStateWrite>{}, Instant{}));
       },
       "fails"},
      {"delete_run_records", [](Iface& s) { return answer_of(s.delete_run_records(kText, kText)); }, "nothing"},
      {"delete_flow", [](Iface& s) { return answer_of(s.delete_flow(kText, kText)); }, "nothing"},
      {"delete_trigger_records", [](Iface& s) { return answer_of(s.delete_trigger_records(kText, kText)); }, "nothing"},
      {"clear_flow_state", [](Iface& s) { return answer_of(s.clear_flow_state(kText, kText, Instant{}, kEvents)); },
       "nothing"},
      {"put_space_queue_entry", [](Iface& s) { return answer_of(s.put_space_queue_entry(SpaceQueueEntry{})); },
       "fails"},
      {"list_space_queue", [](Iface& s) { return answer_of(s.list_space_queue(kText, kText, 1)); }, "empty"},
      {"remove_space_queue_entry", [](Iface& s) { return answer_of(s.remove_space_queue_entry(SpaceQueueEntry{})); },
       "nothing"},
      {"put_file_write_mark", [](Iface& s) { return answer_of(s.put_file_write_mark(FileWriteMark{})); }, "fails"},
      {"delete_space_flow_data", [](Iface& s) { return answer_of(s.delete_space_flow_data(kText, kText)); }, "nothing"},
      {"list_file_write_marks", [](Iface& s) { return answer_of(s.list_file_write_marks(kText, kText, kText)); },
       "empty"},
  };
  EXPECT_EQ(slots.size(), 77u);  // with read_run_steps, which the interface answers from list_run_steps
  expect_answers(*h->stores.flow_store, slots);
  EXPECT_TRUE(h->stores.flow_store->read_run_steps("o", "r")->empty());
}

TEST_F(LocalStubsTest, TriggerStoreAnswersEverySlot) {
  using Iface = TriggerStore;
  const std::vector<Slot<Iface>> slots{
      {"put_trigger", [](Iface& s) { return answer_of(s.put_trigger(TriggerRecord{}, kEvents)); }, "fails"},
      {"get_trigger", [](Iface& s) { return answer_of(s.get_trigger(kText, kText)); }, "none"},
      {"find_trigger_organisation", [](Iface& s) { return answer_of(s.find_trigger_organisation(kText)); }, "none"},
      {"list_flow_triggers", [](Iface& s) { return answer_of(s.list_flow_triggers(kText, kText)); }, "empty"},
      {"list_triggers_of", [](Iface& s) { return answer_of(s.list_triggers_of(kText)); }, "empty"},
      {"update_trigger",
       [](Iface& s) { return answer_of(s.update_trigger(TriggerRecord{}, TriggerRecord{}, kEvents)); }, "fails"},
      {"delete_trigger", [](Iface& s) { return answer_of(s.delete_trigger(TriggerRecord{}, kEvents)); }, "fails"},
      {"list_due_triggers", [](Iface& s) { return answer_of(s.list_due_triggers(1, Instant{}, 1)); }, "empty"},
      {"remove_due_trigger", [](Iface& s) { return answer_of(s.remove_due_trigger(TriggerDue{})); }, "nothing"},
      {"advance_trigger_schedule",
       [](Iface& s) { return answer_of(s.advance_trigger_schedule(ScheduleAdvance{}, kEvents)); }, "none"},
      {"record_trigger_fire", [](Iface& s) { return answer_of(s.record_trigger_fire(TriggerFire{}, kEvents)); },
       "fails"},
      {"get_trigger_fire", [](Iface& s) { return answer_of(s.get_trigger_fire(kText, kText, Instant{}, kText)); },
       "none"},
      {"list_trigger_events", [](Iface& s) { return answer_of(s.list_trigger_events(kText, kText, std::nullopt, 1)); },
       "empty page"},
      {"start_trigger_fire", [](Iface& s) { return answer_of(s.start_trigger_fire(TriggerFire{})); }, "false"},
      {"finish_trigger_fire", [](Iface& s) { return answer_of(s.finish_trigger_fire(TriggerFire{}, kEvents)); },
       "false and no item"},
      {"list_due_trigger_fires", [](Iface& s) { return answer_of(s.list_due_trigger_fires(1, Instant{}, 1)); },
       "empty"},
      {"remove_due_trigger_fire", [](Iface& s) { return answer_of(s.remove_due_trigger_fire(FireDue{})); }, "nothing"},
      {"allow_trigger_notice",
       [](Iface& s) {
         return answer_of(s.allow_trigger_notice(kText, kText, 1, Instant{}, std::chrono::nanoseconds{1}));
       },
       "false"},
      {"list_trigger_secrets", [](Iface& s) { return answer_of(s.list_trigger_secrets(kText, kText)); }, "empty"},
      {"change_trigger_secrets",
       [](Iface& s) {
         return answer_of(s.change_trigger_secrets(kText, kText, std::span<const TriggerSecret>{},
                                                   std::span<const std::string>{}, kEvents));
       },
       "fails"},
      {"claim_trigger_delivery",
       [](Iface& s) { return answer_of(s.claim_trigger_delivery(kText, kText, DeliveryClaim{})); }, "fails"},
      {"release_trigger_delivery", [](Iface& s) { return answer_of(s.release_trigger_delivery(kText, kText, kText)); },
       "nothing"},
      {"claim_email_address", [](Iface& s) { return answer_of(s.claim_email_address(EmailAddressClaim{})); }, "fails"},
      {"get_email_address", [](Iface& s) { return answer_of(s.get_email_address(kText)); }, "none"},
      {"release_email_address", [](Iface& s) { return answer_of(s.release_email_address(kText, kText)); }, "nothing"},
      {"follow_flow", [](Iface& s) { return answer_of(s.follow_flow(kText, kText, kText, kEvents)); }, "fails"},
      {"unfollow_flow", [](Iface& s) { return answer_of(s.unfollow_flow(kText, kText, kText, kEvents)); }, "fails"},
      {"list_flow_followers", [](Iface& s) { return answer_of(s.list_flow_followers(kText, kText)); }, "empty"},
      {"list_followed_flows", [](Iface& s) { return answer_of(s.list_followed_flows(kText, kText)); }, "empty"},
      {"get_notice_reference", [](Iface& s) { return answer_of(s.get_notice_reference(kText, kText, kText, 1)); },
       "none"},
      {"put_notice_reference",
       [](Iface& s) { return answer_of(s.put_notice_reference(kText, kText, kText, 1, kText)); }, "fails"},
  };
  EXPECT_EQ(slots.size(), 31u);
  expect_answers(*h->stores.trigger_store, slots);
}

}  // namespace
}  // namespace ruk::store::testing
