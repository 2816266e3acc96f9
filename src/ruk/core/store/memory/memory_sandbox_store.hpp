// The memory store's sandbox records: slot leases on the UTC clock, code runs, sandbox sessions
// and change sets, app instances with their space index, stored texts and egress allow lists.
// Safe from any thread (the store's mutex).
#pragma once

#include <memory>

#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/sandbox_store.hpp"

namespace ruk::store::memory {

struct SandboxState;

class MemorySandboxStore final : public SandboxStore {
 public:
  explicit MemorySandboxStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<std::optional<std::uint32_t>> acquire_sandbox_slot(const std::string& organisation_id,
                                                                 SandboxSlotKind kind, std::uint32_t limit,
                                                                 const std::string& holder, std::uint64_t serial,
                                                                 Ttl ttl) override;
  StoreResult<bool> renew_sandbox_slot(const std::string& organisation_id, SandboxSlotKind kind,
                                       const SandboxSlotInfo& lease, Ttl ttl) override;
  StoreResult<void> release_sandbox_slot(const std::string& organisation_id, SandboxSlotKind kind,
                                         std::uint32_t slot, const std::string& holder) override;
  StoreResult<std::vector<SandboxSlotInfo>> list_sandbox_slots(const std::string& organisation_id,
                                                               SandboxSlotKind kind) override;
  StoreResult<void> put_code_run(const CodeRunRecord& run, std::span<const OutboxEvent> events) override;
  StoreResult<void> put_code_run_without_events(const CodeRunRecord& run) override;
  StoreResult<void> update_code_run(const CodeRunRecord& run, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<CodeRunRecord>> get_code_run(const std::string& organisation_id,
                                                         const std::string& workspace_id,
                                                         const std::string& id) override;
  StoreResult<std::vector<CodeRunRecord>> list_code_runs(const std::string& organisation_id,
                                                         const std::string& workspace_id,
                                                         const std::optional<std::string>& file_id,
                                                         std::uint32_t limit) override;
  StoreResult<void> delete_space_code_runs(const std::string& organisation_id,
                                           const std::string& workspace_id) override;
  StoreResult<std::optional<SandboxSessionRecord>> get_sandbox_session(const std::string& organisation_id,
                                                                       const std::string& conversation_id) override;
  StoreResult<void> put_sandbox_session(const SandboxSessionRecord& session,
                                        std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<AppInstanceRecord>> get_app_instance(const std::string& organisation_id,
                                                                 const std::string& id) override;
  StoreResult<std::vector<AppInstanceRecord>> list_owner_app_instances(const std::string& organisation_id,
                                                                       const std::string& owner_id) override;
  StoreResult<void> put_app_instance(const AppInstanceRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<void> update_app_instance(const AppInstanceRecord& record,
                                        std::span<const OutboxEvent> events) override;
  StoreResult<void> put_app_instance_without_events(const AppInstanceRecord& record) override;
  StoreResult<SpaceAppIndex> get_space_app_index(const std::string& organisation_id,
                                                 const std::string& workspace_id) override;
  StoreResult<bool> update_space_app_index(const std::string& organisation_id, const std::string& workspace_id,
                                           const std::map<std::string, std::string>& apps,
                                           std::uint32_t expected_version) override;
  StoreResult<std::optional<std::string>> get_stored_text(const std::string& first_key,
                                                          const std::string& second_key) override;
  StoreResult<void> put_stored_text(const std::string& first_key, const std::string& second_key,
                                    const std::string& value) override;
  StoreResult<void> request_app_instance_stop(const std::string& organisation_id, const std::string& id,
                                              const std::string& stop_reason) override;
  StoreResult<void> extend_app_instance_keep_alive(const std::string& organisation_id, const std::string& id,
                                                   Instant deadline, std::span<const OutboxEvent> events) override;
  StoreResult<void> put_sandbox_change_set(const SandboxChangeSetRecord& change_set,
                                           std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<SandboxChangeSetRecord>> list_sandbox_change_sets(
      const std::string& organisation_id, const std::string& conversation_id) override;
  StoreResult<void> delete_sandbox_change_set(const std::string& organisation_id,
                                              const std::string& conversation_id, const std::string& id,
                                              std::span<const OutboxEvent> events) override;
  StoreResult<EgressAllowListRecord> get_egress_allow_list(const std::string& organisation_id,
                                                           const std::string& workspace_id) override;
  StoreResult<std::vector<EgressAllowListRecord>> list_egress_allow_lists(
      const std::string& organisation_id) override;
  StoreResult<void> put_egress_allow_list(const std::string& organisation_id, const EgressAllowListRecord& list,
                                          std::span<const OutboxEvent> events) override;

 private:
  Area<SandboxState> state_;
};

}  // namespace ruk::store::memory
