// App approvals of spaces and the approval requests open for each app: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/core/store/records/app_approval_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

class AppApprovalStore {
 public:
  virtual ~AppApprovalStore() = default;

  [[nodiscard]] virtual StoreResult<std::optional<AppApprovalRecord>> get_app_approval(
      const std::string& organisation_id, const std::string& workspace_id, const std::string& app_id) = 0;
  // In no defined order: callers that show them sort them.
  [[nodiscard]] virtual StoreResult<std::vector<AppApprovalRecord>> list_app_approvals(
      const std::string& organisation_id, const std::string& workspace_id) = 0;
  [[nodiscard]] virtual StoreResult<void> put_app_approval(const AppApprovalRecord& record,
                                                           std::span<const OutboxEvent> events) = 0;
  // The events are appended whether or not an approval went; the app's requests stay.
  [[nodiscard]] virtual StoreResult<void> delete_app_approval(const std::string& organisation_id,
                                                              const std::string& workspace_id,
                                                              const std::string& app_id,
                                                              std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<void> put_approval_request(const std::string& organisation_id,
                                                               const std::string& workspace_id,
                                                               const std::string& app_id,
                                                               const std::string& request_id) = 0;
  // Byte-wise order.
  [[nodiscard]] virtual StoreResult<std::vector<std::string>> list_approval_requests(
      const std::string& organisation_id, const std::string& workspace_id, const std::string& app_id) = 0;
  // The space's approvals and request sets, in one step.
  [[nodiscard]] virtual StoreResult<void> purge_workspace_approvals(const std::string& organisation_id,
                                                                    const std::string& workspace_id) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_approval_request(const std::string& organisation_id,
                                                                  const std::string& workspace_id,
                                                                  const std::string& app_id,
                                                                  const std::string& request_id) = 0;
};

}  // namespace ruk::store
