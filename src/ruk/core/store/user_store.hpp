// The people of organisations: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/core/store/page.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/user_record.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

class UserStore {
 public:
  virtual ~UserStore() = default;

  // Conflict "user email" when the organisation already has a user with that email_lower.
  [[nodiscard]] virtual StoreResult<void> create_user(const UserRecord& record,
                                                      std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<UserRecord>> get_user(const std::string& organisation_id,
                                                                        const std::string& user_id) = 0;
  // `email_lower` is compared byte for byte: pass the trimmed, lower-cased address.
  [[nodiscard]] virtual StoreResult<std::optional<UserRecord>> find_user_by_email(
      const std::string& organisation_id, const std::string& email_lower) = 0;
  // In email_lower order; the position key is an email_lower; `search` matches a search prefix.
  [[nodiscard]] virtual StoreResult<Page<UserRecord>> list_users_after_email(
      const std::string& organisation_id, const PageRequest& page, const std::optional<std::string>& search) = 0;
  // An optimistic three-way change from `before` (as read) to `after`; Conflict "user changed"
  // or "last owner".
  [[nodiscard]] virtual StoreResult<void> update_user(const UserRecord& before, const UserRecord& after,
                                                      std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<std::uint64_t> count_active_owners(const std::string& organisation_id) = 0;
  [[nodiscard]] virtual StoreResult<std::vector<UserRef>> find_users_by_identity(const UserIdentity& identity) = 0;
  // Removes the user and its space memberships.
  [[nodiscard]] virtual StoreResult<void> delete_user(const UserRecord& record,
                                                      std::span<const OutboxEvent> events) = 0;
  // The interface's default operation: no effect, an empty answer.
  [[nodiscard]] virtual StoreResult<void> extra_user_operation() { return {}; }
};

}  // namespace ruk::store
