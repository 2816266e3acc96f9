// Flow triggers, their fires, webhook secrets and delivery claims, e-mail addresses, followers and
// notice bookkeeping: the store interface. Implementations are shared by every handler thread: each
// operation is safe to call from any thread and completes before it returns.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/page.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/trigger_records.hpp"
#include "ruk/core/store/store_error.hpp"
#include "ruk/core/store/time_cursor.hpp"

namespace ruk::store {

class TriggerStore {
 public:
  virtual ~TriggerStore() = default;

  // ---- Triggers and their due index ----
  // Fails with the conflict "trigger" when the key is taken.
  [[nodiscard]] virtual StoreResult<void> put_trigger(const TriggerRecord& record,
                                                      std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<TriggerRecord>> get_trigger(const std::string& organisation_id,
                                                                              const std::string& id) = 0;
  // The organisation of a trigger named by its id alone; the lowest when several hold the id.
  [[nodiscard]] virtual StoreResult<std::optional<std::string>> find_trigger_organisation(const std::string& id) = 0;
  // By id.
  [[nodiscard]] virtual StoreResult<std::vector<TriggerRecord>> list_flow_triggers(
      const std::string& organisation_id, const std::string& workflow_id) = 0;
  [[nodiscard]] virtual StoreResult<std::vector<TriggerRecord>> list_triggers_of(
      const std::string& organisation_id) = 0;
  // True when written: the stored revision was current's.
  [[nodiscard]] virtual StoreResult<bool> update_trigger(const TriggerRecord& current, const TriggerRecord& next,
                                                         std::span<const OutboxEvent> events) = 0;
  // True when deleted, or when there was nothing to delete; false on a stale revision.
  [[nodiscard]] virtual StoreResult<bool> delete_trigger(const TriggerRecord& record,
                                                         std::span<const OutboxEvent> events) = 0;
  // The bucket's entries due at or before `now`, earliest first.
  [[nodiscard]] virtual StoreResult<std::vector<TriggerDue>> list_due_triggers(std::int32_t bucket, Instant now,
                                                                               std::uint64_t limit) = 0;
  [[nodiscard]] virtual StoreResult<void> remove_due_trigger(const TriggerDue& entry) = 0;

  // ---- Fires and schedule advance ----
  // None when the trigger is missing, paused or has moved past `expected_next_run_at`.
  [[nodiscard]] virtual StoreResult<std::optional<ScheduleAdvanced>> advance_trigger_schedule(
      const ScheduleAdvance& advance, std::span<const OutboxEvent> events) = 0;
  // True when recorded; false while a live fire has the same keys.
  [[nodiscard]] virtual StoreResult<bool> record_trigger_fire(const TriggerFire& fire,
                                                              std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<TriggerFire>> get_trigger_fire(const std::string& organisation_id,
                                                                                 const std::string& trigger_id,
                                                                                 Instant at,
                                                                                 const std::string& id) = 0;
  // Live fires newest first (ties by id descending), after the cursor. The next cursor names the
  // exact instant and id of the last fire answered.
  [[nodiscard]] virtual StoreResult<Page<TriggerFire>> list_trigger_events(const std::string& organisation_id,
                                                                           const std::string& trigger_id,
                                                                           const std::optional<TimeCursor>& before,
                                                                           std::uint32_t limit) = 0;
  // Queued to running; true also for a fire already running.
  [[nodiscard]] virtual StoreResult<bool> start_trigger_fire(const TriggerFire& fire) = 0;
  // Records a waiting fire's outcome once, with the trigger's last run and failures in a row.
  [[nodiscard]] virtual StoreResult<FireOutcome> finish_trigger_fire(const TriggerFire& fire,
                                                                     std::span<const OutboxEvent> events) = 0;
  // The bucket's waiting fires strictly before `now`, earliest first.
  [[nodiscard]] virtual StoreResult<std::vector<FireDue>> list_due_trigger_fires(std::int32_t bucket, Instant now,
                                                                                 std::uint64_t limit) = 0;
  [[nodiscard]] virtual StoreResult<void> remove_due_trigger_fire(const FireDue& entry) = 0;

  // ---- Notices, secrets and delivery claims ----
  // True when allowed: the trigger exists and no notice of the kind was allowed within `min_interval`.
  [[nodiscard]] virtual StoreResult<bool> allow_trigger_notice(const std::string& organisation_id,
                                                               const std::string& trigger_id,
                                                               std::uint8_t notice_kind, Instant at,
                                                               std::chrono::nanoseconds min_interval) = 0;
  // By id, expired ones included.
  [[nodiscard]] virtual StoreResult<std::vector<TriggerSecret>> list_trigger_secrets(
      const std::string& organisation_id, const std::string& trigger_id) = 0;
  // Removes the listed ids, then stores the given secrets; the events are appended every time.
  [[nodiscard]] virtual StoreResult<void> change_trigger_secrets(const std::string& organisation_id,
                                                                 const std::string& trigger_id,
                                                                 std::span<const TriggerSecret> store,
                                                                 std::span<const std::string> remove_ids,
                                                                 std::span<const OutboxEvent> events) = 0;
  // None when the caller holds the delivery; else the other live claim (live for a day).
  [[nodiscard]] virtual StoreResult<std::optional<DeliveryClaim>> claim_trigger_delivery(
      const std::string& trigger_id, const std::string& delivery_key, const DeliveryClaim& claim) = 0;
  [[nodiscard]] virtual StoreResult<void> release_trigger_delivery(const std::string& trigger_id,
                                                                   const std::string& delivery_key,
                                                                   const std::string& holder) = 0;

  // ---- E-mail addresses and followers ----
  // True when the address is the claim's trigger's (it was free, or is its already).
  [[nodiscard]] virtual StoreResult<bool> claim_email_address(const EmailAddressClaim& claim) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<EmailAddressClaim>> get_email_address(
      const std::string& address) = 0;
  [[nodiscard]] virtual StoreResult<void> release_email_address(const std::string& address,
                                                                const std::string& trigger_id) = 0;
  // The events are appended every time.
  [[nodiscard]] virtual StoreResult<void> follow_flow(const std::string& organisation_id,
                                                      const std::string& workflow_id, const std::string& user_id,
                                                      std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<void> unfollow_flow(const std::string& organisation_id,
                                                        const std::string& workflow_id, const std::string& user_id,
                                                        std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<std::vector<std::string>> list_flow_followers(const std::string& organisation_id,
                                                                                  const std::string& workflow_id) = 0;
  // The flows the person follows, by id.
  [[nodiscard]] virtual StoreResult<std::vector<std::string>> list_followed_flows(const std::string& organisation_id,
                                                                                  const std::string& user_id) = 0;

  // ---- Notice references ----
  [[nodiscard]] virtual StoreResult<std::optional<std::string>> get_notice_reference(
      const std::string& organisation_id, const std::string& user_id, const std::string& workflow_id,
      std::uint8_t notice_kind) = 0;
  [[nodiscard]] virtual StoreResult<void> put_notice_reference(const std::string& organisation_id,
                                                               const std::string& user_id,
                                                               const std::string& workflow_id,
                                                               std::uint8_t notice_kind, const std::string& text) = 0;
};

}  // namespace ruk::store
