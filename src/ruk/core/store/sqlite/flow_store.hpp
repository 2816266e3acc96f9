// Flows, which the Local organisation does not keep: the SQLite store answers reads as if there
// were none, refuses what would store something and lets removals succeed, without touching the
// database. Safe from any thread; holds no state.
#pragma once

#include "ruk/core/store/flow_store.hpp"

namespace ruk::store::sqlite {

class SqliteFlowStore final : public FlowStore {
 public:
  StoreResult<std::optional<FlowRecord>> get_flow(const std::string& organisation_id, const std::string& id) override;
  StoreResult<std::vector<FlowRecord>> list_flows(const std::string& organisation_id) override;
  StoreResult<bool> create_flow(const FlowRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<bool> update_flow(const FlowRecord& current, const FlowRecord& next,
                                std::span<const OutboxEvent> events) override;
  StoreResult<void> create_activation(const FlowActivationRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<FlowActivationRecord>> get_activation(const std::string& organisation_id,
                                                                  const std::string& workflow_id,
                                                                  std::int64_t generation) override;
  StoreResult<std::vector<FlowActivationRecord>> list_activations(const std::string& organisation_id,
                                                                  const std::string& workflow_id,
                                                                  std::uint64_t limit) override;
  StoreResult<bool> update_activation(const FlowActivationRecord& current, const FlowActivationRecord& next,
                                      std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<ActivationDue>> list_due_activations(std::int32_t bucket, Instant before,
                                                               std::uint64_t limit) override;
  StoreResult<void> remove_due_activation(const ActivationDue& entry) override;
  StoreResult<bool> add_version_hold(const std::string& organisation_id, const std::string& file_id,
                                     const std::string& version_id, const std::string& holder) override;
  StoreResult<void> release_version_hold(const std::string& organisation_id, const std::string& file_id,
                                         const std::string& version_id, const std::string& holder) override;
  StoreResult<std::optional<VersionHolds>> get_version_holds(const std::string& organisation_id,
                                                             const std::string& file_id,
                                                             const std::string& version_id) override;
  StoreResult<bool> mark_version_erased(const std::string& organisation_id, const std::string& file_id,
                                        const std::string& version_id, bool force) override;
  StoreResult<void> put_pending_activation(const PendingActivation& record, Ttl ttl) override;
  StoreResult<void> delete_pending_activation(const std::string& id) override;
  StoreResult<std::vector<PendingActivation>> list_pending_activations() override;
  StoreResult<CapabilitySet> get_capability_set() override;
  StoreResult<bool> set_capability_set(std::uint64_t expected_version,
                                       const std::set<std::string>& capabilities) override;
  StoreResult<void> put_flow_capabilities(const FlowCapabilities& record) override;
  StoreResult<std::vector<FlowCapabilities>> list_flow_capabilities() override;
  StoreResult<bool> update_capabilities_state(const std::string& id, std::uint8_t from, std::uint8_t to) override;
  StoreResult<void> delete_flow_capabilities(const std::string& id) override;
  StoreResult<bool> create_run(const FlowRunRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<FlowRunRecord>> get_run(const std::string& organisation_id, const std::string& id) override;
  StoreResult<Page<FlowRunSummary>> list_runs(const std::string& organisation_id, const std::string& workflow_id,
                                              const std::optional<TimeCursor>& cursor, std::uint32_t limit) override;
  StoreResult<bool> update_run(const FlowRunRecord& current, const FlowRunRecord& next,
                               std::span<const OutboxEvent> events) override;
  StoreResult<void> put_run_step(const FlowStepRecord& record) override;
  StoreResult<std::vector<FlowStepRecord>> list_run_steps(const std::string& organisation_id,
                                                          const std::string& run_id) override;
  StoreResult<std::uint64_t> append_run_event(const std::string& organisation_id, const std::string& run_id,
                                              const std::string& event_type, const std::string& payload_json,
                                              Ttl ttl) override;
  StoreResult<std::vector<FlowRunEvent>> list_run_events(const std::string& organisation_id, const std::string& run_id,
                                                         std::uint64_t after, std::uint64_t limit) override;
  StoreResult<std::optional<std::string>> claim_test_run(const std::string& organisation_id,
                                                         const std::string& workflow_id, const std::string& user_id,
                                                         const std::string& holder, Ttl ttl) override;
  StoreResult<void> release_test_run(const std::string& organisation_id, const std::string& workflow_id,
                                     const std::string& user_id, const std::string& holder) override;
  StoreResult<std::optional<CodeSummaryRecord>> get_code_summary(const std::string& organisation_id,
                                                                 const std::string& file_id,
                                                                 const std::string& version_id) override;
  StoreResult<bool> create_code_summary(const CodeSummaryRecord& record) override;
  StoreResult<void> delete_file_summaries(const std::string& organisation_id, const std::string& file_id) override;
  StoreResult<void> put_code_summary(const CodeSummaryRecord& record) override;
  StoreResult<bool> create_run_step(const FlowStepRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<FlowStepRecord>> get_run_step(const std::string& organisation_id, const std::string& run_id,
                                                          const std::string& step_id, std::int32_t iteration) override;
  StoreResult<bool> update_run_step(const FlowStepRecord& current, const FlowStepRecord& next,
                                    std::span<const OutboxEvent> events) override;
  StoreResult<void> add_step_timer(const StepTimer& entry) override;
  StoreResult<std::vector<StepTimer>> list_due_step_timers(std::int32_t bucket, Instant before,
                                                           std::uint64_t limit) override;
  StoreResult<void> remove_step_timer(const StepTimer& entry) override;
  StoreResult<void> add_run_timer(const RunTimer& entry) override;
  StoreResult<std::vector<RunTimer>> list_due_run_timers(std::int32_t bucket, Instant before,
                                                         std::uint64_t limit) override;
  StoreResult<void> remove_run_timer(const RunTimer& entry) override;
  StoreResult<Reservation> reserve_flow_key(const std::string& organisation_id, const std::string& reservation_key,
                                            Instant at) override;
  StoreResult<void> set_flow_key_value(const std::string& organisation_id, const std::string& reservation_key,
                                       const std::string& value) override;
  StoreResult<std::optional<RunSlots>> get_run_slots(const std::string& organisation_id,
                                                     const std::string& workflow_id) override;
  StoreResult<bool> set_run_slots(const std::string& organisation_id, const std::string& workflow_id,
                                  const std::set<std::string>& run_ids, std::uint64_t expected_version) override;
  StoreResult<void> enqueue_run(const std::string& organisation_id, const std::string& workflow_id,
                                const QueuedRun& entry) override;
  StoreResult<std::vector<QueuedRun>> list_queued_runs(const std::string& organisation_id,
                                                       const std::string& workflow_id, std::uint64_t limit) override;
  StoreResult<void> remove_queued_run(const std::string& organisation_id, const std::string& workflow_id,
                                      const QueuedRun& entry) override;
  StoreResult<FlowNoticeRecord> ensure_flow_notice(const FlowNoticeRecord& record) override;
  StoreResult<std::optional<FlowNoticeRecord>> get_flow_notice(const std::string& organisation_id,
                                                               const std::string& notice_key) override;
  StoreResult<bool> update_flow_notice(const std::string& organisation_id, const std::string& notice_key,
                                       std::uint64_t expected_revision, std::uint64_t new_revision,
                                       const std::optional<NoticeReference>& reference) override;
  StoreResult<bool> set_flow_notice_state(const std::string& organisation_id, const std::string& notice_key,
                                          std::uint8_t state) override;
  StoreResult<void> put_trigger_entry(const TriggerEntry& record) override;
  StoreResult<std::optional<TriggerEntry>> get_trigger_entry(const std::string& organisation_id,
                                                             const std::string& trigger_id, const std::string& scope,
                                                             const std::string& item) override;
  StoreResult<void> delete_trigger_entry(const std::string& organisation_id, const std::string& trigger_id,
                                         const std::string& scope, const std::string& item) override;
  StoreResult<bool> add_flow_marker(const std::string& first, const std::string& second, Instant at) override;
  StoreResult<bool> has_flow_marker(const std::string& first, const std::string& second) override;
  StoreResult<bool> take_trigger_cooldown(const std::string& organisation_id, const std::string& trigger_id,
                                          const std::string& key, Instant now,
                                          std::chrono::nanoseconds window) override;
  StoreResult<std::optional<Instant>> get_trigger_cooldown(const std::string& organisation_id,
                                                           const std::string& trigger_id,
                                                           const std::string& key) override;
  StoreResult<std::uint64_t> count_trigger_firing(const std::string& organisation_id, const std::string& trigger_id,
                                                  Instant hour) override;
  StoreResult<std::vector<FlowStateItem>> list_flow_state(const std::string& organisation_id,
                                                          const std::string& workflow_id) override;
  StoreResult<void> write_flow_state(const std::string& organisation_id, const std::string& workflow_id,
                                     const FlowStateWriter& writer, std::span<const FlowStateWrite> items,
                                     Instant at) override;
  StoreResult<void> delete_run_records(const std::string& organisation_id, const std::string& run_id) override;
  StoreResult<void> delete_flow(const std::string& organisation_id, const std::string& workflow_id) override;
  StoreResult<void> delete_trigger_records(const std::string& organisation_id, const std::string& trigger_id) override;
  StoreResult<void> clear_flow_state(const std::string& organisation_id, const std::string& workflow_id, Instant at,
                                     std::span<const OutboxEvent> events) override;
  StoreResult<void> put_space_queue_entry(const SpaceQueueEntry& record) override;
  StoreResult<std::vector<SpaceQueueEntry>> list_space_queue(const std::string& organisation_id,
                                                             const std::string& workspace_id,
                                                             std::uint64_t limit) override;
  StoreResult<void> remove_space_queue_entry(const SpaceQueueEntry& record) override;
  StoreResult<void> put_file_write_mark(const FileWriteMark& record) override;
  StoreResult<void> delete_space_flow_data(const std::string& organisation_id,
                                           const std::string& workspace_id) override;
  StoreResult<std::vector<FileWriteMark>> list_file_write_marks(const std::string& organisation_id,
                                                                const std::string& workspace_id,
                                                                const std::string& writer) override;
};

}  // namespace ruk::store::sqlite
