// Sandbox slots, code runs, sandbox sessions and change sets, app instances, stored texts and
// egress allow lists: the store interface. Implementations are shared by every handler thread:
// each operation is safe to call from any thread and completes before it returns.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/sandbox_records.hpp"
#include "ruk/core/store/store_error.hpp"
#include "ruk/core/store/store_time.hpp"

namespace ruk::store {

class SandboxStore {
 public:
  virtual ~SandboxStore() = default;

  // ---- Slots: numbered leases that bound an organisation's sandboxes of one kind ----
  // The slot now held, or none when all `limit` slots are held by others. A holder that acquires
  // again gets its own slot back with a fresh expiry, whatever the limit.
  [[nodiscard]] virtual StoreResult<std::optional<std::uint32_t>> acquire_sandbox_slot(
      const std::string& organisation_id, SandboxSlotKind kind, std::uint32_t limit, const std::string& holder,
      std::uint64_t serial, Ttl ttl) = 0;
  // False when the lease is gone, taken over or expired.
  [[nodiscard]] virtual StoreResult<bool> renew_sandbox_slot(const std::string& organisation_id,
                                                             SandboxSlotKind kind, const SandboxSlotInfo& lease,
                                                             Ttl ttl) = 0;
  [[nodiscard]] virtual StoreResult<void> release_sandbox_slot(const std::string& organisation_id,
                                                               SandboxSlotKind kind, std::uint32_t slot,
                                                               const std::string& holder) = 0;
  // The unexpired leases by slot.
  [[nodiscard]] virtual StoreResult<std::vector<SandboxSlotInfo>> list_sandbox_slots(
      const std::string& organisation_id, SandboxSlotKind kind) = 0;

  // ---- Code runs ----
  // The last write of a run wins.
  [[nodiscard]] virtual StoreResult<void> put_code_run(const CodeRunRecord& run,
                                                       std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<void> put_code_run_without_events(const CodeRunRecord& run) = 0;
  // Stores a run that has ended.
  [[nodiscard]] virtual StoreResult<void> update_code_run(const CodeRunRecord& run,
                                                          std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<CodeRunRecord>> get_code_run(const std::string& organisation_id,
                                                                               const std::string& workspace_id,
                                                                               const std::string& id) = 0;
  // Newest id first; with a file, only its runs (others do not count against the limit).
  [[nodiscard]] virtual StoreResult<std::vector<CodeRunRecord>> list_code_runs(
      const std::string& organisation_id, const std::string& workspace_id, const std::optional<std::string>& file_id,
      std::uint32_t limit) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_space_code_runs(const std::string& organisation_id,
                                                                 const std::string& workspace_id) = 0;

  // ---- Sandbox sessions ----
  [[nodiscard]] virtual StoreResult<std::optional<SandboxSessionRecord>> get_sandbox_session(
      const std::string& organisation_id, const std::string& conversation_id) = 0;
  // The last write wins: no state or version check.
  [[nodiscard]] virtual StoreResult<void> put_sandbox_session(const SandboxSessionRecord& session,
                                                              std::span<const OutboxEvent> events) = 0;

  // ---- App instances ----
  [[nodiscard]] virtual StoreResult<std::optional<AppInstanceRecord>> get_app_instance(
      const std::string& organisation_id, const std::string& id) = 0;
  // By id.
  [[nodiscard]] virtual StoreResult<std::vector<AppInstanceRecord>> list_owner_app_instances(
      const std::string& organisation_id, const std::string& owner_id) = 0;
  // A conversation's instances, newest first, at most `limit`.
  [[nodiscard]] StoreResult<std::vector<AppInstanceRecord>> list_conversation_app_instances(
      const std::string& organisation_id, const std::string& owner_id, std::uint32_t limit);
  // Replaces a stored instance whole.
  [[nodiscard]] virtual StoreResult<void> put_app_instance(const AppInstanceRecord& record,
                                                           std::span<const OutboxEvent> events) = 0;
  // Copies the state and runtime fields onto the stored instance (none is created); the events are
  // appended either way.
  [[nodiscard]] virtual StoreResult<void> update_app_instance(const AppInstanceRecord& record,
                                                              std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<void> put_app_instance_without_events(const AppInstanceRecord& record) = 0;
  // An empty index with version 0 for a space that has none.
  [[nodiscard]] virtual StoreResult<SpaceAppIndex> get_space_app_index(const std::string& organisation_id,
                                                                       const std::string& workspace_id) = 0;
  // True when written: the stored version was `expected_version`; it becomes one higher.
  [[nodiscard]] virtual StoreResult<bool> update_space_app_index(const std::string& organisation_id,
                                                                 const std::string& workspace_id,
                                                                 const std::map<std::string, std::string>& apps,
                                                                 std::uint32_t expected_version) = 0;

  // ---- Stored texts ----
  [[nodiscard]] virtual StoreResult<std::optional<std::string>> get_stored_text(const std::string& first_key,
                                                                                const std::string& second_key) = 0;
  [[nodiscard]] virtual StoreResult<void> put_stored_text(const std::string& first_key,
                                                          const std::string& second_key,
                                                          const std::string& value) = 0;

  // ---- App instance changes ----
  [[nodiscard]] virtual StoreResult<void> request_app_instance_stop(const std::string& organisation_id,
                                                                    const std::string& id,
                                                                    const std::string& stop_reason) = 0;
  // Events are appended whether or not the instance exists.
  [[nodiscard]] virtual StoreResult<void> extend_app_instance_keep_alive(const std::string& organisation_id,
                                                                         const std::string& id, Instant deadline,
                                                                         std::span<const OutboxEvent> events) = 0;

  // ---- Change sets ----
  [[nodiscard]] virtual StoreResult<void> put_sandbox_change_set(const SandboxChangeSetRecord& change_set,
                                                                 std::span<const OutboxEvent> events) = 0;
  // By change set id.
  [[nodiscard]] virtual StoreResult<std::vector<SandboxChangeSetRecord>> list_sandbox_change_sets(
      const std::string& organisation_id, const std::string& conversation_id) = 0;
  // Events are appended whether or not the change set exists.
  [[nodiscard]] virtual StoreResult<void> delete_sandbox_change_set(const std::string& organisation_id,
                                                                    const std::string& conversation_id,
                                                                    const std::string& id,
                                                                    std::span<const OutboxEvent> events) = 0;

  // ---- Egress allow lists ----
  // A space without a list answers an empty one (nothing is stored).
  [[nodiscard]] virtual StoreResult<EgressAllowListRecord> get_egress_allow_list(
      const std::string& organisation_id, const std::string& workspace_id) = 0;
  // By space id.
  [[nodiscard]] virtual StoreResult<std::vector<EgressAllowListRecord>> list_egress_allow_lists(
      const std::string& organisation_id) = 0;
  // The last write wins.
  [[nodiscard]] virtual StoreResult<void> put_egress_allow_list(const std::string& organisation_id,
                                                                const EgressAllowListRecord& list,
                                                                std::span<const OutboxEvent> events) = 0;
};

}  // namespace ruk::store
