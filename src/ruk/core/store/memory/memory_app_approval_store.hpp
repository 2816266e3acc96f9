// The memory store's app approvals and approval requests. Safe from any thread (the store's mutex).
#pragma once

#include <memory>

#include "ruk/core/store/app_approval_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"

namespace ruk::store::memory {

struct AppApprovalState;

class MemoryAppApprovalStore final : public AppApprovalStore {
 public:
  explicit MemoryAppApprovalStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<std::optional<AppApprovalRecord>> get_app_approval(const std::string& organisation_id,
                                                                 const std::string& workspace_id,
                                                                 const std::string& app_id) override;
  StoreResult<std::vector<AppApprovalRecord>> list_app_approvals(const std::string& organisation_id,
                                                                 const std::string& workspace_id) override;
  StoreResult<void> put_app_approval(const AppApprovalRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<void> delete_app_approval(const std::string& organisation_id, const std::string& workspace_id,
                                        const std::string& app_id, std::span<const OutboxEvent> events) override;
  StoreResult<void> put_approval_request(const std::string& organisation_id, const std::string& workspace_id,
                                         const std::string& app_id, const std::string& request_id) override;
  StoreResult<std::vector<std::string>> list_approval_requests(const std::string& organisation_id,
                                                               const std::string& workspace_id,
                                                               const std::string& app_id) override;
  StoreResult<void> purge_workspace_approvals(const std::string& organisation_id,
                                              const std::string& workspace_id) override;
  StoreResult<void> delete_approval_request(const std::string& organisation_id, const std::string& workspace_id,
                                            const std::string& app_id, const std::string& request_id) override;

 private:
  Area<AppApprovalState> state_;
};

}  // namespace ruk::store::memory
