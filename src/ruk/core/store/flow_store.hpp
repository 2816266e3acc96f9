// Flows, their activations, runs and everything the flow engine and the trigger code keep about
// them: the store interface. Implementations are shared by every handler thread: each operation is
// safe to call from any thread and completes before it returns.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/page.hpp"
#include "ruk/core/store/records/flow_records.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/store_error.hpp"
#include "ruk/core/store/store_time.hpp"
#include "ruk/core/store/time_cursor.hpp"

namespace ruk::store {

class FlowStore {
 public:
  virtual ~FlowStore() = default;

  // ---- Flows, activations, version holds and pending activations ----
  [[nodiscard]] virtual StoreResult<std::optional<FlowRecord>> get_flow(const std::string& organisation_id,
                                                                        const std::string& id) = 0;
  // By id.
  [[nodiscard]] virtual StoreResult<std::vector<FlowRecord>> list_flows(const std::string& organisation_id) = 0;
  // True when created; a taken key changes nothing.
  [[nodiscard]] virtual StoreResult<bool> create_flow(const FlowRecord& record,
                                                      std::span<const OutboxEvent> events) = 0;
  // True when written: the stored revision was current's.
  [[nodiscard]] virtual StoreResult<bool> update_flow(const FlowRecord& current, const FlowRecord& next,
                                                      std::span<const OutboxEvent> events) = 0;
  // Fails with the conflict "flow activation" when the generation exists.
  [[nodiscard]] virtual StoreResult<void> create_activation(const FlowActivationRecord& record,
                                                            std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<FlowActivationRecord>> get_activation(
      const std::string& organisation_id, const std::string& workflow_id, std::int64_t generation) = 0;
  // Lowest generation first, at most `limit`.
  [[nodiscard]] virtual StoreResult<std::vector<FlowActivationRecord>> list_activations(
      const std::string& organisation_id, const std::string& workflow_id, std::uint64_t limit) = 0;
  // True when written: the stored `next_run_at` and `suspended` were current's.
  [[nodiscard]] virtual StoreResult<bool> update_activation(const FlowActivationRecord& current,
                                                            const FlowActivationRecord& next,
                                                            std::span<const OutboxEvent> events) = 0;
  // The bucket's entries due strictly before `before`, earliest first.
  [[nodiscard]] virtual StoreResult<std::vector<ActivationDue>> list_due_activations(std::int32_t bucket,
                                                                                     Instant before,
                                                                                     std::uint64_t limit) = 0;
  [[nodiscard]] virtual StoreResult<void> remove_due_activation(const ActivationDue& entry) = 0;
  // True when the version is being erased (the hold is not taken).
  [[nodiscard]] virtual StoreResult<bool> add_version_hold(const std::string& organisation_id,
                                                           const std::string& file_id, const std::string& version_id,
                                                           const std::string& holder) = 0;
  [[nodiscard]] virtual StoreResult<void> release_version_hold(const std::string& organisation_id,
                                                               const std::string& file_id,
                                                               const std::string& version_id,
                                                               const std::string& holder) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<VersionHolds>> get_version_holds(const std::string& organisation_id,
                                                                                   const std::string& file_id,
                                                                                   const std::string& version_id) = 0;
  // True for the one call that marks the version erased: unheld, or held and forced.
  [[nodiscard]] virtual StoreResult<bool> mark_version_erased(const std::string& organisation_id,
                                                              const std::string& file_id,
                                                              const std::string& version_id, bool force) = 0;
  [[nodiscard]] virtual StoreResult<void> put_pending_activation(const PendingActivation& record, Ttl ttl) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_pending_activation(const std::string& id) = 0;
  // The unexpired ones, by id.
  [[nodiscard]] virtual StoreResult<std::vector<PendingActivation>> list_pending_activations() = 0;

  // ---- Capabilities and runs ----
  [[nodiscard]] virtual StoreResult<CapabilitySet> get_capability_set() = 0;
  // True when written: the version was `expected_version`; it becomes one higher.
  [[nodiscard]] virtual StoreResult<bool> set_capability_set(std::uint64_t expected_version,
                                                             const std::set<std::string>& capabilities) = 0;
  [[nodiscard]] virtual StoreResult<void> put_flow_capabilities(const FlowCapabilities& record) = 0;
  // By id.
  [[nodiscard]] virtual StoreResult<std::vector<FlowCapabilities>> list_flow_capabilities() = 0;
  // True when the record's state was `from` and is now `to`.
  [[nodiscard]] virtual StoreResult<bool> update_capabilities_state(const std::string& id, std::uint8_t from,
                                                                    std::uint8_t to) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_flow_capabilities(const std::string& id) = 0;
  // True when created; an expired run still holds its key.
  [[nodiscard]] virtual StoreResult<bool> create_run(const FlowRunRecord& record,
                                                     std::span<const OutboxEvent> events) = 0;
  // None once the run has expired.
  [[nodiscard]] virtual StoreResult<std::optional<FlowRunRecord>> get_run(const std::string& organisation_id,
                                                                          const std::string& id) = 0;
  // Newest first (ties by id ascending), after the cursor. The next cursor names the exact instant
  // and id of the last run answered.
  [[nodiscard]] virtual StoreResult<Page<FlowRunSummary>> list_runs(const std::string& organisation_id,
                                                                    const std::string& workflow_id,
                                                                    const std::optional<TimeCursor>& cursor,
                                                                    std::uint32_t limit) = 0;
  // True when written: the stored revision was current's (expired or not).
  [[nodiscard]] virtual StoreResult<bool> update_run(const FlowRunRecord& current, const FlowRunRecord& next,
                                                     std::span<const OutboxEvent> events) = 0;

  // ---- Run steps and event logs ----
  [[nodiscard]] virtual StoreResult<void> put_run_step(const FlowStepRecord& record) = 0;
  // By step id, then iteration.
  [[nodiscard]] virtual StoreResult<std::vector<FlowStepRecord>> list_run_steps(const std::string& organisation_id,
                                                                                const std::string& run_id) = 0;
  [[nodiscard]] StoreResult<std::vector<FlowStepRecord>> read_run_steps(const std::string& organisation_id,
                                                                        const std::string& run_id) {
    return list_run_steps(organisation_id, run_id);
  }
  // Appends to the run's log and keeps it readable for `ttl` from now; answers the new sequence.
  [[nodiscard]] virtual StoreResult<std::uint64_t> append_run_event(const std::string& organisation_id,
                                                                    const std::string& run_id,
                                                                    const std::string& event_type,
                                                                    const std::string& payload_json, Ttl ttl) = 0;
  // The events after sequence `after`, at most `limit`; none once the log has expired.
  [[nodiscard]] virtual StoreResult<std::vector<FlowRunEvent>> list_run_events(const std::string& organisation_id,
                                                                               const std::string& run_id,
                                                                               std::uint64_t after,
                                                                               std::uint64_t limit) = 0;

  // ---- Test run claims and code summaries ----
  // None when the caller now holds the claim; else the holder of the unexpired claim.
  [[nodiscard]] virtual StoreResult<std::optional<std::string>> claim_test_run(const std::string& organisation_id,
                                                                               const std::string& workflow_id,
                                                                               const std::string& user_id,
                                                                               const std::string& holder, Ttl ttl) = 0;
  [[nodiscard]] virtual StoreResult<void> release_test_run(const std::string& organisation_id,
                                                           const std::string& workflow_id, const std::string& user_id,
                                                           const std::string& holder) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<CodeSummaryRecord>> get_code_summary(
      const std::string& organisation_id, const std::string& file_id, const std::string& version_id) = 0;
  [[nodiscard]] virtual StoreResult<bool> create_code_summary(const CodeSummaryRecord& record) = 0;
  // Every version's summary of the file.
  [[nodiscard]] virtual StoreResult<void> delete_file_summaries(const std::string& organisation_id,
                                                                const std::string& file_id) = 0;
  [[nodiscard]] virtual StoreResult<void> put_code_summary(const CodeSummaryRecord& record) = 0;

  // ---- Guarded run steps ----
  [[nodiscard]] virtual StoreResult<bool> create_run_step(const FlowStepRecord& record,
                                                          std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<FlowStepRecord>> get_run_step(const std::string& organisation_id,
                                                                                const std::string& run_id,
                                                                                const std::string& step_id,
                                                                                std::int32_t iteration) = 0;
  // True when written: the stored status, lease and epoch were current's.
  [[nodiscard]] virtual StoreResult<bool> update_run_step(const FlowStepRecord& current, const FlowStepRecord& next,
                                                          std::span<const OutboxEvent> events) = 0;

  // ---- Step and run timers, reservations ----
  [[nodiscard]] virtual StoreResult<void> add_step_timer(const StepTimer& entry) = 0;
  // The bucket's timers due strictly before `before`, earliest first.
  [[nodiscard]] virtual StoreResult<std::vector<StepTimer>> list_due_step_timers(std::int32_t bucket, Instant before,
                                                                                 std::uint64_t limit) = 0;
  [[nodiscard]] virtual StoreResult<void> remove_step_timer(const StepTimer& entry) = 0;
  [[nodiscard]] virtual StoreResult<void> add_run_timer(const RunTimer& entry) = 0;
  [[nodiscard]] virtual StoreResult<std::vector<RunTimer>> list_due_run_timers(std::int32_t bucket, Instant before,
                                                                               std::uint64_t limit) = 0;
  [[nodiscard]] virtual StoreResult<void> remove_run_timer(const RunTimer& entry) = 0;
  // Reserves the key once; answers its value and whether this call reserved it.
  [[nodiscard]] virtual StoreResult<Reservation> reserve_flow_key(const std::string& organisation_id,
                                                                  const std::string& reservation_key, Instant at) = 0;

  // ---- Reservation values, run slots and the run queue ----
  [[nodiscard]] virtual StoreResult<void> set_flow_key_value(const std::string& organisation_id,
                                                             const std::string& reservation_key,
                                                             const std::string& value) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<RunSlots>> get_run_slots(const std::string& organisation_id,
                                                                           const std::string& workflow_id) = 0;
  // True when written: the version (0 without an entry) was `expected_version`; it becomes one higher.
  [[nodiscard]] virtual StoreResult<bool> set_run_slots(const std::string& organisation_id,
                                                        const std::string& workflow_id,
                                                        const std::set<std::string>& run_ids,
                                                        std::uint64_t expected_version) = 0;
  [[nodiscard]] virtual StoreResult<void> enqueue_run(const std::string& organisation_id,
                                                      const std::string& workflow_id, const QueuedRun& entry) = 0;
  // Oldest first, at most `limit`; the entries stay queued.
  [[nodiscard]] virtual StoreResult<std::vector<QueuedRun>> list_queued_runs(const std::string& organisation_id,
                                                                             const std::string& workflow_id,
                                                                             std::uint64_t limit) = 0;
  [[nodiscard]] virtual StoreResult<void> remove_queued_run(const std::string& organisation_id,
                                                            const std::string& workflow_id,
                                                            const QueuedRun& entry) = 0;

  // ---- Flow notices ----
  // The stored notice; the given one is stored only when there is none.
  [[nodiscard]] virtual StoreResult<FlowNoticeRecord> ensure_flow_notice(const FlowNoticeRecord& record) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<FlowNoticeRecord>> get_flow_notice(
      const std::string& organisation_id, const std::string& notice_key) = 0;
  // True when written: the notice is in state 0 with the expected revision.
  [[nodiscard]] virtual StoreResult<bool> update_flow_notice(const std::string& organisation_id,
                                                             const std::string& notice_key,
                                                             std::uint64_t expected_revision,
                                                             std::uint64_t new_revision,
                                                             const std::optional<NoticeReference>& reference) = 0;
  // A final notice never changes: it answers whether `state` is the final one.
  [[nodiscard]] virtual StoreResult<bool> set_flow_notice_state(const std::string& organisation_id,
                                                                const std::string& notice_key, std::uint8_t state) = 0;

  // ---- Trigger entries, markers, cooldowns and hourly counts ----
  [[nodiscard]] virtual StoreResult<void> put_trigger_entry(const TriggerEntry& record) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<TriggerEntry>> get_trigger_entry(const std::string& organisation_id,
                                                                                   const std::string& trigger_id,
                                                                                   const std::string& scope,
                                                                                   const std::string& item) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_trigger_entry(const std::string& organisation_id,
                                                               const std::string& trigger_id,
                                                               const std::string& scope, const std::string& item) = 0;
  // True when newly added.
  [[nodiscard]] virtual StoreResult<bool> add_flow_marker(const std::string& first, const std::string& second,
                                                          Instant at) = 0;
  [[nodiscard]] virtual StoreResult<bool> has_flow_marker(const std::string& first, const std::string& second) = 0;
  // True when allowed: nothing was allowed for the key within `window` before `now`.
  [[nodiscard]] virtual StoreResult<bool> take_trigger_cooldown(const std::string& organisation_id,
                                                                const std::string& trigger_id,
                                                                const std::string& key, Instant now,
                                                                std::chrono::nanoseconds window) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<Instant>> get_trigger_cooldown(const std::string& organisation_id,
                                                                                 const std::string& trigger_id,
                                                                                 const std::string& key) = 0;
  // Counts one firing in the hour; answers the new count.
  [[nodiscard]] virtual StoreResult<std::uint64_t> count_trigger_firing(const std::string& organisation_id,
                                                                        const std::string& trigger_id,
                                                                        Instant hour) = 0;

  // ---- Flow state and removals ----
  // By key; deleted keys are left out.
  [[nodiscard]] virtual StoreResult<std::vector<FlowStateItem>> list_flow_state(const std::string& organisation_id,
                                                                                const std::string& workflow_id) = 0;
  // Writes stamped `at`: a key keeps its latest stamp, and nothing older than the last clear lands.
  [[nodiscard]] virtual StoreResult<void> write_flow_state(const std::string& organisation_id,
                                                           const std::string& workflow_id,
                                                           const FlowStateWriter& writer,
                                                           std::span<const FlowStateWrite> items, Instant at) = 0;
  // The run's steps, event log and reservations; the run record itself stays.
  [[nodiscard]] virtual StoreResult<void> delete_run_records(const std::string& organisation_id,
                                                             const std::string& run_id) = 0;
  // The flow with its runs, activations, state, run slots, queue and test run claims.
  [[nodiscard]] virtual StoreResult<void> delete_flow(const std::string& organisation_id,
                                                      const std::string& workflow_id) = 0;
  // The trigger's entries, cooldowns and hourly counts.
  [[nodiscard]] virtual StoreResult<void> delete_trigger_records(const std::string& organisation_id,
                                                                 const std::string& trigger_id) = 0;
  // Removes the entries stamped at or before `at`; later writes not after it are ignored.
  [[nodiscard]] virtual StoreResult<void> clear_flow_state(const std::string& organisation_id,
                                                           const std::string& workflow_id, Instant at,
                                                           std::span<const OutboxEvent> events) = 0;

  // ---- Space queues and file write marks ----
  [[nodiscard]] virtual StoreResult<void> put_space_queue_entry(const SpaceQueueEntry& record) = 0;
  // Earliest first, at most `limit`.
  [[nodiscard]] virtual StoreResult<std::vector<SpaceQueueEntry>> list_space_queue(const std::string& organisation_id,
                                                                                   const std::string& workspace_id,
                                                                                   std::uint64_t limit) = 0;
  [[nodiscard]] virtual StoreResult<void> remove_space_queue_entry(const SpaceQueueEntry& record) = 0;
  [[nodiscard]] virtual StoreResult<void> put_file_write_mark(const FileWriteMark& record) = 0;
  // The space's queue and every mark group of the space.
  [[nodiscard]] virtual StoreResult<void> delete_space_flow_data(const std::string& organisation_id,
                                                                 const std::string& workspace_id) = 0;
  [[nodiscard]] virtual StoreResult<std::vector<FileWriteMark>> list_file_write_marks(
      const std::string& organisation_id, const std::string& workspace_id, const std::string& writer) = 0;
};

}  // namespace ruk::store
