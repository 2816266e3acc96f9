// A person's web-push and device subscriptions: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/push_subscription_record.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

class PushSubscriptionStore {
 public:
  virtual ~PushSubscriptionStore() = default;

  // Stores the record, keeping the created_at of a subscription already stored.
  [[nodiscard]] virtual StoreResult<void> put_push_subscription(const PushSubscriptionRecord& record) = 0;
  // Stores the record unless the person already holds `limit` other subscriptions in the
  // organisation, counted in the same transaction as the write, so that registrations racing each
  // other never pass the limit. A subscription stored under the same id is replaced and keeps its
  // created_at and last_success_at. Answers the record as stored, or none when refused.
  [[nodiscard]] virtual StoreResult<std::optional<PushSubscriptionRecord>> put_push_subscription_within_limit(
      const PushSubscriptionRecord& record, std::size_t limit) = 0;
  // Oldest created_at first, then id.
  [[nodiscard]] virtual StoreResult<std::vector<PushSubscriptionRecord>> list_push_subscriptions(
      const std::string& organisation_id, const std::string& user_id) = 0;
  [[nodiscard]] virtual StoreResult<void> update_push_subscription(const std::string& organisation_id,
                                                                   const std::string& user_id,
                                                                   const std::string& subscription_id,
                                                                   const std::optional<Instant>& last_success_at,
                                                                   std::uint32_t failures) = 0;
  [[nodiscard]] virtual StoreResult<bool> delete_push_subscription(const std::string& organisation_id,
                                                                   const std::string& user_id,
                                                                   const std::string& subscription_id) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_user_push_subscriptions(const std::string& organisation_id,
                                                                         const std::string& user_id) = 0;
};

}  // namespace ruk::store
