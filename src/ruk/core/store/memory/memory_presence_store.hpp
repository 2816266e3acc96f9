// The memory store's presence reports (live 150 s on the monotonic clock) and hidden flags, and
// its release-gate instances and marks. Safe from any thread (the store's mutex).
#pragma once

#include <memory>

#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/presence_store.hpp"
#include "ruk/core/store/release_gate_store.hpp"

namespace ruk::store::memory {

struct PresenceState;
struct ReleaseGateState;

class MemoryPresenceStore final : public PresenceStore {
 public:
  explicit MemoryPresenceStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<void> set_presence(const PresenceEntry& entry) override;
  StoreResult<void> remove_client_presence(const std::string& organisation_id, const std::string& user_id,
                                           const std::string& client_id) override;
  StoreResult<void> clear_presence(const std::string& organisation_id, const std::string& user_id) override;
  StoreResult<std::vector<PresenceEntry>> list_user_presence(const std::string& organisation_id,
                                                             const std::string& user_id) override;
  StoreResult<std::vector<PresenceEntry>> list_organisation_presence(const std::string& organisation_id) override;
  StoreResult<void> set_presence_hidden(const std::string& organisation_id, const std::string& user_id,
                                        bool hidden) override;
  StoreResult<bool> is_presence_hidden(const std::string& organisation_id, const std::string& user_id) override;
  StoreResult<std::vector<std::string>> list_hidden_presence_users(const std::string& organisation_id) override;

 private:
  Area<PresenceState> state_;
};

class MemoryReleaseGateStore final : public ReleaseGateStore {
 public:
  explicit MemoryReleaseGateStore(const std::shared_ptr<MemoryStore>& store);

  // A time to live too long to hold saturates at the latest instant.
  StoreResult<void> put_release_gate_instance(const ReleaseGateInstance& instance, Ttl ttl) override;
  StoreResult<std::vector<ReleaseGateInstance>> list_release_gate_instances() override;
  StoreResult<void> remove_release_gate_instance(ReleaseGateService service, const std::string& instance_id) override;
  StoreResult<void> add_release_gate_mark(const ReleaseGateMark& mark) override;
  StoreResult<std::vector<ReleaseGateMark>> list_release_gate_marks() override;

 private:
  Area<ReleaseGateState> state_;
};

}  // namespace ruk::store::memory
