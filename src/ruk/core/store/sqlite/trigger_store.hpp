// Flow triggers, which the Local organisation does not keep: the SQLite store answers reads as if
// there were none, refuses what would store something and lets removals succeed, without touching
// the database. Safe from any thread; holds no state.
#pragma once

#include "ruk/core/store/trigger_store.hpp"

namespace ruk::store::sqlite {

class SqliteTriggerStore final : public TriggerStore {
 public:
  StoreResult<void> put_trigger(const TriggerRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<TriggerRecord>> get_trigger(const std::string& organisation_id,
                                                        const std::string& id) override;
  StoreResult<std::optional<std::string>> find_trigger_organisation(const std::string& id) override;
  StoreResult<std::vector<TriggerRecord>> list_flow_triggers(const std::string& organisation_id,
                                                             const std::string& workflow_id) override;
  StoreResult<std::vector<TriggerRecord>> list_triggers_of(const std::string& organisation_id) override;
  StoreResult<bool> update_trigger(const TriggerRecord& current, const TriggerRecord& next,
                                   std::span<const OutboxEvent> events) override;
  StoreResult<bool> delete_trigger(const TriggerRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<TriggerDue>> list_due_triggers(std::int32_t bucket, Instant now,
                                                         std::uint64_t limit) override;
  StoreResult<void> remove_due_trigger(const TriggerDue& entry) override;
  StoreResult<std::optional<ScheduleAdvanced>> advance_trigger_schedule(const ScheduleAdvance& advance,
                                                                        std::span<const OutboxEvent> events) override;
  StoreResult<bool> record_trigger_fire(const TriggerFire& fire, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<TriggerFire>> get_trigger_fire(const std::string& organisation_id,
                                                           const std::string& trigger_id, Instant at,
                                                           const std::string& id) override;
  StoreResult<Page<TriggerFire>> list_trigger_events(const std::string& organisation_id, const std::string& trigger_id,
                                                     const std::optional<TimeCursor>& before,
                                                     std::uint32_t limit) override;
  StoreResult<bool> start_trigger_fire(const TriggerFire& fire) override;
  StoreResult<FireOutcome> finish_trigger_fire(const TriggerFire& fire, std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<FireDue>> list_due_trigger_fires(std::int32_t bucket, Instant now,
                                                           std::uint64_t limit) override;
  StoreResult<void> remove_due_trigger_fire(const FireDue& entry) override;
  StoreResult<bool> allow_trigger_notice(const std::string& organisation_id, const std::string& trigger_id,
                                         std::uint8_t notice_kind, Instant at,
                                         std::chrono::nanoseconds min_interval) override;
  StoreResult<std::vector<TriggerSecret>> list_trigger_secrets(const std::string& organisation_id,
                                                               const std::string& trigger_id) override;
  StoreResult<void> change_trigger_secrets(const std::string& organisation_id, const std::string& trigger_id,
                                           std::span<const TriggerSecret> store,
                                           std::span<const std::string> remove_ids,
                                           std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<DeliveryClaim>> claim_trigger_delivery(const std::string& trigger_id,
                                                                   const std::string& delivery_key,
                                                                   const DeliveryClaim& claim) override;
  StoreResult<void> release_trigger_delivery(const std::string& trigger_id, const std::string& delivery_key,
                                             const std::string& holder) override;
  StoreResult<bool> claim_email_address(const EmailAddressClaim& claim) override;
  StoreResult<std::optional<EmailAddressClaim>> get_email_address(const std::string& address) override;
  StoreResult<void> release_email_address(const std::string& address, const std::string& trigger_id) override;
  StoreResult<void> follow_flow(const std::string& organisation_id, const std::string& workflow_id,
                                const std::string& user_id, std::span<const OutboxEvent> events) override;
  StoreResult<void> unfollow_flow(const std::string& organisation_id, const std::string& workflow_id,
                                  const std::string& user_id, std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<std::string>> list_flow_followers(const std::string& organisation_id,
                                                            const std::string& workflow_id) override;
  StoreResult<std::vector<std::string>> list_followed_flows(const std::string& organisation_id,
                                                            const std::string& user_id) override;
  StoreResult<std::optional<std::string>> get_notice_reference(const std::string& organisation_id,
                                                               const std::string& user_id,
                                                               const std::string& workflow_id,
                                                               std::uint8_t notice_kind) override;
  StoreResult<void> put_notice_reference(const std::string& organisation_id, const std::string& user_id,
                                         const std::string& workflow_id, std::uint8_t notice_kind,
                                         const std::string& text) override;
};

}  // namespace ruk::store::sqlite
