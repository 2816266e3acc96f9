// Flows are not kept in the Local organisation: reads answer empty, writes that would store
// something fail, removals succeed; nothing reaches the database.
#include "ruk/core/store/sqlite/flow_store.hpp"

namespace ruk::store::sqlite {

namespace {
constexpr const char* kNoFlows = "flows are not available in the Local organisation";
}  // namespace

StoreResult<std::optional<FlowRecord>> SqliteFlowStore::get_flow(const std::string&, const std::string&) {
  return std::optional<FlowRecord>{};
}
StoreResult<std::vector<FlowRecord>> SqliteFlowStore::list_flows(const std::string&) {
  return std::vector<FlowRecord>{};
}
StoreResult<bool> SqliteFlowStore::create_flow(const FlowRecord&, std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<bool> SqliteFlowStore::update_flow(const FlowRecord&, const FlowRecord&, std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<void> SqliteFlowStore::create_activation(const FlowActivationRecord&, std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<std::optional<FlowActivationRecord>> SqliteFlowStore::get_activation(const std::string&, const std::string&,
                                                                                 std::int64_t) {
  return std::optional<FlowActivationRecord>{};
}
StoreResult<std::vector<FlowActivationRecord>> SqliteFlowStore::list_activations(const std::string&, const std::string&,
                                                                                 std::uint64_t) {
  return std::vector<FlowActivationRecord>{};
}
StoreResult<bool> SqliteFlowStore::update_activation(const FlowActivationRecord&, const FlowActivationRecord&,
                                                     std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<std::vector<ActivationDue>> SqliteFlowStore::list_due_activations(std::int32_t, Instant, std::uint64_t) {
  return std::vector<ActivationDue>{};
}
StoreResult<void> SqliteFlowStore::remove_due_activation(const ActivationDue&) { return {}; }
StoreResult<bool> SqliteFlowStore::add_version_hold(const std::string&, const std::string&, const std::string&,
                                                    const std::string&) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<void> SqliteFlowStore::release_version_hold(const std::string&, const std::string&, const std::string&,
                                                        const std::string&) {
  return {};
}
StoreResult<std::optional<VersionHolds>> SqliteFlowStore::get_version_holds(const std::string&, const std::string&,
                                                                            const std::string&) {
  return std::optional<VersionHolds>{};
}
StoreResult<bool> SqliteFlowStore::mark_version_erased(const std::string&, const std::string&, const std::string&,
                                                       bool) {
  return true;
}
StoreResult<void> SqliteFlowStore::put_pending_activation(const PendingActivation&, Ttl) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<void> SqliteFlowStore::delete_pending_activation(const std::string&) { return {}; }
StoreResult<std::vector<PendingActivation>> SqliteFlowStore::list_pending_activations() {
  return std::vector<PendingActivation>{};
}
StoreResult<CapabilitySet> SqliteFlowStore::get_capability_set() { return CapabilitySet{}; }
StoreResult<bool> SqliteFlowStore::set_capability_set(std::uint64_t, const std::set<std::string>&) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<void> SqliteFlowStore::put_flow_capabilities(const FlowCapabilities&) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<std::vector<FlowCapabilities>> SqliteFlowStore::list_flow_capabilities() {
  return std::vector<FlowCapabilities>{};
}
StoreResult<bool> SqliteFlowStore::update_capabilities_state(const std::string&, std::uint8_t, std::uint8_t) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<void> SqliteFlowStore::delete_flow_capabilities(const std::string&) { return {}; }
StoreResult<bool> SqliteFlowStore::create_run(const FlowRunRecord&, std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<std::optional<FlowRunRecord>> SqliteFlowStore::get_run(const std::string&, const std::string&) {
  return std::optional<FlowRunRecord>{};
}
StoreResult<Page<FlowRunSummary>> SqliteFlowStore::list_runs(const std::string&, const std::string&,
                                                             const std::optional<TimeCursor>&, std::uint32_t) {
  return Page<FlowRunSummary>{};
}
StoreResult<bool> SqliteFlowStore::update_run(const FlowRunRecord&, const FlowRunRecord&,
                                              std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<void> SqliteFlowStore::put_run_step(const FlowStepRecord&) { return fail(StoreError::backend(kNoFlows)); }
StoreResult<std::vector<FlowStepRecord>> SqliteFlowStore::list_run_steps(const std::string&, const std::string&) {
  return std::vector<FlowStepRecord>{};
}
StoreResult<std::uint64_t> SqliteFlowStore::append_run_event(const std::string&, const std::string&, const std::string&,
                                                             const std::string&, Ttl) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<std::vector<FlowRunEvent>> SqliteFlowStore::list_run_events(const std::string&, const std::string&,
                                                                        std::uint64_t, std::uint64_t) {
  return std::vector<FlowRunEvent>{};
}
StoreResult<std::optional<std::string>> SqliteFlowStore::claim_test_run(const std::string&, const std::string&,
                                                                        const std::string&, const std::string&, Ttl) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<void> SqliteFlowStore::release_test_run(const std::string&, const std::string&, const std::string&,
                                                    const std::string&) {
  return {};
}
StoreResult<std::optional<CodeSummaryRecord>> SqliteFlowStore::get_code_summary(const std::string&, const std::string&,
                                                                                const std::string&) {
  return std::optional<CodeSummaryRecord>{};
}
StoreResult<bool> SqliteFlowStore::create_code_summary(const CodeSummaryRecord&) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<void> SqliteFlowStore::delete_file_summaries(const std::string&, const std::string&) { return {}; }
StoreResult<void> SqliteFlowStore::put_code_summary(const CodeSummaryRecord&) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<bool> SqliteFlowStore::create_run_step(const FlowStepRecord&, std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<std::optional<FlowStepRecord>> SqliteFlowStore::get_run_step(const std::string&, const std::string&,
                                                                         const std::string&, std::int32_t) {
  return std::optional<FlowStepRecord>{};
}
StoreResult<bool> SqliteFlowStore::update_run_step(const FlowStepRecord&, const FlowStepRecord&,
                                                   std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<void> SqliteFlowStore::add_step_timer(const StepTimer&) { return fail(StoreError::backend(kNoFlows)); }
StoreResult<std::vector<StepTimer>> SqliteFlowStore::list_due_step_timers(std::int32_t, Instant, std::uint64_t) {
  return std::vector<StepTimer>{};
}
StoreResult<void> SqliteFlowStore::remove_step_timer(const StepTimer&) { return {}; }
StoreResult<void> SqliteFlowStore::add_run_timer(const RunTimer&) { return fail(StoreError::backend(kNoFlows)); }
StoreResult<std::vector<RunTimer>> SqliteFlowStore::list_due_run_timers(std::int32_t, Instant, std::uint64_t) {
  return std::vector<RunTimer>{};
}
StoreResult<void> SqliteFlowStore::remove_run_timer(const RunTimer&) { return {}; }
StoreResult<Reservation> SqliteFlowStore::reserve_flow_key(const std::string&, const std::string&, Instant) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<void> SqliteFlowStore::set_flow_key_value(const std::string&, const std::string&, const std::string&) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<std::optional<RunSlots>> SqliteFlowStore::get_run_slots(const std::string&, const std::string&) {
  return std::optional<RunSlots>{RunSlots{}};
}
StoreResult<bool> SqliteFlowStore::set_run_slots(const std::string&, const std::string&, const std::set<std::string>&,
                                                 std::uint64_t) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<void> SqliteFlowStore::enqueue_run(const std::string&, const std::string&, const QueuedRun&) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<std::vector<QueuedRun>> SqliteFlowStore::list_queued_runs(const std::string&, const std::string&,
                                                                      std::uint64_t) {
  return std::vector<QueuedRun>{};
}
StoreResult<void> SqliteFlowStore::remove_queued_run(const std::string&, const std::string&, const QueuedRun&) {
  return {};
}
StoreResult<FlowNoticeRecord> SqliteFlowStore::ensure_flow_notice(const FlowNoticeRecord&) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<std::optional<FlowNoticeRecord>> SqliteFlowStore::get_flow_notice(const std::string&, const std::string&) {
  return std::optional<FlowNoticeRecord>{};
}
StoreResult<bool> SqliteFlowStore::update_flow_notice(const std::string&, const std::string&, std::uint64_t,
                                                      std::uint64_t, const std::optional<NoticeReference>&) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<bool> SqliteFlowStore::set_flow_notice_state(const std::string&, const std::string&, std::uint8_t) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<void> SqliteFlowStore::put_trigger_entry(const TriggerEntry&) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<std::optional<TriggerEntry>> SqliteFlowStore::get_trigger_entry(const std::string&, const std::string&,
                                                                            const std::string&, const std::string&) {
  return std::optional<TriggerEntry>{};
}
StoreResult<void> SqliteFlowStore::delete_trigger_entry(const std::string&, const std::string&, const std::string&,
                                                        const std::string&) {
  return {};
}
StoreResult<bool> SqliteFlowStore::add_flow_marker(const std::string&, const std::string&, Instant) { return true; }
StoreResult<bool> SqliteFlowStore::has_flow_marker(const std::string&, const std::string&) { return false; }
StoreResult<bool> SqliteFlowStore::take_trigger_cooldown(const std::string&, const std::string&, const std::string&,
                                                         Instant, std::chrono::nanoseconds) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<std::optional<Instant>> SqliteFlowStore::get_trigger_cooldown(const std::string&, const std::string&,
                                                                          const std::string&) {
  return std::optional<Instant>{};
}
StoreResult<std::uint64_t> SqliteFlowStore::count_trigger_firing(const std::string&, const std::string&, Instant) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<std::vector<FlowStateItem>> SqliteFlowStore::list_flow_state(const std::string&, const std::string&) {
  return std::vector<FlowStateItem>{};
}
StoreResult<void> SqliteFlowStore::write_flow_state(const std::string&, const std::string&, const FlowStateWriter&,
                                                    std::span<const FlowStateWrite>, Instant) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<void> SqliteFlowStore::delete_run_records(const std::string&, const std::string&) { return {}; }
StoreResult<void> SqliteFlowStore::delete_flow(const std::string&, const std::string&) { return {}; }
StoreResult<void> SqliteFlowStore::delete_trigger_records(const std::string&, const std::string&) { return {}; }
StoreResult<void> SqliteFlowStore::clear_flow_state(const std::string&, const std::string&, Instant,
                                                    std::span<const OutboxEvent>) {
  return {};
}
StoreResult<void> SqliteFlowStore::put_space_queue_entry(const SpaceQueueEntry&) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<std::vector<SpaceQueueEntry>> SqliteFlowStore::list_space_queue(const std::string&, const std::string&,
                                                                            std::uint64_t) {
  return std::vector<SpaceQueueEntry>{};
}
StoreResult<void> SqliteFlowStore::remove_space_queue_entry(const SpaceQueueEntry&) { return {}; }
StoreResult<void> SqliteFlowStore::put_file_write_mark(const FileWriteMark&) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<void> SqliteFlowStore::delete_space_flow_data(const std::string&, const std::string&) { return {}; }
StoreResult<std::vector<FileWriteMark>> SqliteFlowStore::list_file_write_marks(const std::string&, const std::string&,
                                                                               const std::string&) {
  return std::vector<FileWriteMark>{};
}

}  // namespace ruk::store::sqlite
