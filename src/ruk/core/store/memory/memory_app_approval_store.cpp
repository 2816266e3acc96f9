#include "ruk/core/store/memory/memory_app_approval_store.hpp"

#include "ruk/core/store/memory/key_range.hpp"
#include "ruk/core/store/memory/state/app_approval_state.hpp"

namespace ruk::store::memory {

MemoryAppApprovalStore::MemoryAppApprovalStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<AppApprovalState>()) {}

StoreResult<std::optional<AppApprovalRecord>> MemoryAppApprovalStore::get_app_approval(
    const std::string& organisation_id, const std::string& workspace_id, const std::string& app_id) {
  return state_.locked(
      [&](AppApprovalState& s) { return copy_of(s.approvals, AppKey{organisation_id, workspace_id, app_id}); });
}

StoreResult<std::vector<AppApprovalRecord>> MemoryAppApprovalStore::list_app_approvals(
    const std::string& organisation_id, const std::string& workspace_id) {
  return state_.locked([&](AppApprovalState& s) {
    std::vector<AppApprovalRecord> out;
    for_each_with_prefix(s.approvals, std::tie(organisation_id, workspace_id),
                         [&](const auto& entry) { out.push_back(entry.second); });
    return out;
  });
}

StoreResult<void> MemoryAppApprovalStore::put_app_approval(const AppApprovalRecord& record,
                                                           std::span<const OutboxEvent> events) {
  state_.locked([&](AppApprovalState& s, LockedStore& lock) {
    s.approvals.insert_or_assign({record.organisation_id, record.workspace_id, record.app_id}, record);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryAppApprovalStore::delete_app_approval(const std::string& organisation_id,
                                                              const std::string& workspace_id,
                                                              const std::string& app_id,
                                                              std::span<const OutboxEvent> events) {
  state_.locked([&](AppApprovalState& s, LockedStore& lock) {
    s.approvals.erase({organisation_id, workspace_id, app_id});
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryAppApprovalStore::put_approval_request(const std::string& organisation_id,
                                                               const std::string& workspace_id,
                                                               const std::string& app_id,
                                                               const std::string& request_id) {
  state_.locked([&](AppApprovalState& s) { s.requests[{organisation_id, workspace_id, app_id}].insert(request_id); });
  return {};
}

StoreResult<std::vector<std::string>> MemoryAppApprovalStore::list_approval_requests(
    const std::string& organisation_id, const std::string& workspace_id, const std::string& app_id) {
  return state_.locked([&](AppApprovalState& s) {
    const auto requests = copy_of(s.requests, AppKey{organisation_id, workspace_id, app_id});
    return requests ? std::vector<std::string>(requests->begin(), requests->end()) : std::vector<std::string>{};
  });
}

StoreResult<void> MemoryAppApprovalStore::purge_workspace_approvals(const std::string& organisation_id,
                                                                    const std::string& workspace_id) {
  state_.locked([&](AppApprovalState& s) {
    erase_with_prefix(s.approvals, std::tie(organisation_id, workspace_id));
    erase_with_prefix(s.requests, std::tie(organisation_id, workspace_id));
  });
  return {};
}

StoreResult<void> MemoryAppApprovalStore::delete_approval_request(const std::string& organisation_id,
                                                                  const std::string& workspace_id,
                                                                  const std::string& app_id,
                                                                  const std::string& request_id) {
  state_.locked([&](AppApprovalState& s) {
    if (auto requests = s.requests.find({organisation_id, workspace_id, app_id}); requests != s.requests.end())
      requests->second.erase(request_id);
  });
  return {};
}

}  // namespace ruk::store::memory
