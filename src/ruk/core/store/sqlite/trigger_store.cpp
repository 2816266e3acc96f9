// Triggers are not kept in the Local organisation: reads answer empty, writes that would store
// something fail, removals succeed; nothing reaches the database.
#include "ruk/core/store/sqlite/trigger_store.hpp"

namespace ruk::store::sqlite {

namespace {
constexpr const char* kNoFlows = "flows are not available in the Local organisation";
}  // namespace

StoreResult<void> SqliteTriggerStore::put_trigger(const TriggerRecord&, std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<std::optional<TriggerRecord>> SqliteTriggerStore::get_trigger(const std::string&, const std::string&) {
  return std::optional<TriggerRecord>{};
}
StoreResult<std::optional<std::string>> SqliteTriggerStore::find_trigger_organisation(const std::string&) {
  return std::optional<std::string>{};
}
StoreResult<std::vector<TriggerRecord>> SqliteTriggerStore::list_flow_triggers(const std::string&, const std::string&) {
  return std::vector<TriggerRecord>{};
}
StoreResult<std::vector<TriggerRecord>> SqliteTriggerStore::list_triggers_of(const std::string&) {
  return std::vector<TriggerRecord>{};
}
StoreResult<bool> SqliteTriggerStore::update_trigger(const TriggerRecord&, const TriggerRecord&,
                                                     std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<bool> SqliteTriggerStore::delete_trigger(const TriggerRecord&, std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<std::vector<TriggerDue>> SqliteTriggerStore::list_due_triggers(std::int32_t, Instant, std::uint64_t) {
  return std::vector<TriggerDue>{};
}
StoreResult<void> SqliteTriggerStore::remove_due_trigger(const TriggerDue&) { return {}; }
StoreResult<std::optional<ScheduleAdvanced>> SqliteTriggerStore::advance_trigger_schedule(
    const ScheduleAdvance&, std::span<const OutboxEvent>) {
  return std::optional<ScheduleAdvanced>{};
}
StoreResult<bool> SqliteTriggerStore::record_trigger_fire(const TriggerFire&, std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<std::optional<TriggerFire>> SqliteTriggerStore::get_trigger_fire(const std::string&, const std::string&,
                                                                             Instant, const std::string&) {
  return std::optional<TriggerFire>{};
}
StoreResult<Page<TriggerFire>> SqliteTriggerStore::list_trigger_events(const std::string&, const std::string&,
                                                                       const std::optional<TimeCursor>&,
                                                                       std::uint32_t) {
  return Page<TriggerFire>{};
}
StoreResult<bool> SqliteTriggerStore::start_trigger_fire(const TriggerFire&) { return false; }
StoreResult<FireOutcome> SqliteTriggerStore::finish_trigger_fire(const TriggerFire&, std::span<const OutboxEvent>) {
  return FireOutcome{};
}
StoreResult<std::vector<FireDue>> SqliteTriggerStore::list_due_trigger_fires(std::int32_t, Instant, std::uint64_t) {
  return std::vector<FireDue>{};
}
StoreResult<void> SqliteTriggerStore::remove_due_trigger_fire(const FireDue&) { return {}; }
StoreResult<bool> SqliteTriggerStore::allow_trigger_notice(const std::string&, const std::string&, std::uint8_t,
                                                           Instant, std::chrono::nanoseconds) {
  return false;
}
StoreResult<std::vector<TriggerSecret>> SqliteTriggerStore::list_trigger_secrets(const std::string&,
                                                                                 const std::string&) {
  return std::vector<TriggerSecret>{};
}
StoreResult<void> SqliteTriggerStore::change_trigger_secrets(const std::string&, const std::string&,
                                                             std::span<const TriggerSecret>,
                                                             std::span<const std::string>,
                                                             std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<std::optional<DeliveryClaim>> SqliteTriggerStore::claim_trigger_delivery(const std::string&,
                                                                                     const std::string&,
                                                                                     const DeliveryClaim&) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<void> SqliteTriggerStore::release_trigger_delivery(const std::string&, const std::string&,
                                                               const std::string&) {
  return {};
}
StoreResult<bool> SqliteTriggerStore::claim_email_address(const EmailAddressClaim&) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<std::optional<EmailAddressClaim>> SqliteTriggerStore::get_email_address(const std::string&) {
  return std::optional<EmailAddressClaim>{};
}
StoreResult<void> SqliteTriggerStore::release_email_address(const std::string&, const std::string&) { return {}; }
StoreResult<void> SqliteTriggerStore::follow_flow(const std::string&, const std::string&, const std::string&,
                                                  std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<void> SqliteTriggerStore::unfollow_flow(const std::string&, const std::string&, const std::string&,
                                                    std::span<const OutboxEvent>) {
  return fail(StoreError::backend(kNoFlows));
}
StoreResult<std::vector<std::string>> SqliteTriggerStore::list_flow_followers(const std::string&, const std::string&) {
  return std::vector<std::string>{};
}
StoreResult<std::vector<std::string>> SqliteTriggerStore::list_followed_flows(const std::string&, const std::string&) {
  return std::vector<std::string>{};
}
StoreResult<std::optional<std::string>> SqliteTriggerStore::get_notice_reference(const std::string&, const std::string&,
                                                                                 const std::string&, std::uint8_t) {
  return std::optional<std::string>{};
}
StoreResult<void> SqliteTriggerStore::put_notice_reference(const std::string&, const std::string&, const std::string&,
                                                           std::uint8_t, const std::string&) {
  return fail(StoreError::backend(kNoFlows));
}

}  // namespace ruk::store::sqlite
