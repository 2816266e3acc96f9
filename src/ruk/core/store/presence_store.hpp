// Presence reports of people's clients and who hides their presence: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <string>
#include <vector>

#include "ruk/core/store/records/presence_entry.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

// A report is live for 150 seconds after it was stored (on a monotonic clock); listings leave out
// expired reports. Hidden flags and reports are independent: the presence logic ties them.
class PresenceStore {
 public:
  virtual ~PresenceStore() = default;

  // Sweeps every expired report, then stores this one (replacing the client's previous one).
  [[nodiscard]] virtual StoreResult<void> set_presence(const PresenceEntry& entry) = 0;
  [[nodiscard]] virtual StoreResult<void> remove_client_presence(const std::string& organisation_id,
                                                                 const std::string& user_id,
                                                                 const std::string& client_id) = 0;
  // Every report of the person in the organisation, expired or not.
  [[nodiscard]] virtual StoreResult<void> clear_presence(const std::string& organisation_id,
                                                         const std::string& user_id) = 0;
  // Live reports by client id.
  [[nodiscard]] virtual StoreResult<std::vector<PresenceEntry>> list_user_presence(
      const std::string& organisation_id, const std::string& user_id) = 0;
  // Live reports by user id, then client id.
  [[nodiscard]] virtual StoreResult<std::vector<PresenceEntry>> list_organisation_presence(
      const std::string& organisation_id) = 0;
  [[nodiscard]] virtual StoreResult<void> set_presence_hidden(const std::string& organisation_id,
                                                              const std::string& user_id, bool hidden) = 0;
  [[nodiscard]] virtual StoreResult<bool> is_presence_hidden(const std::string& organisation_id,
                                                             const std::string& user_id) = 0;
  // Ascending user ids.
  [[nodiscard]] virtual StoreResult<std::vector<std::string>> list_hidden_presence_users(
      const std::string& organisation_id) = 0;
};

}  // namespace ruk::store
