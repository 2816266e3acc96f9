// The outbox of domain events, stored with their change until the relay hands them on.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/store_error.hpp"
#include "ruk/core/store/store_time.hpp"

namespace ruk::store {

class OutboxStore {
 public:
  virtual ~OutboxStore() = default;

  // Stores the events (and the e-mails they carry) in one transaction.
  [[nodiscard]] virtual StoreResult<void> append_outbox(std::span<const OutboxEvent> events) = 0;
  // Marks the event published; it expires `retention` after now. An unknown id is no error.
  [[nodiscard]] virtual StoreResult<void> mark_outbox_published(const std::string& event_id, Ttl retention) = 0;
  // Unpublished events of the shard created before `created_before`, ascending id, after `after`;
  // the next position is present whenever the page is full.
  [[nodiscard]] virtual StoreResult<OutboxPage> list_unpublished_outbox(std::int32_t shard,
                                                                        const std::optional<std::string>& after,
                                                                        Instant created_before,
                                                                        std::uint64_t limit) = 0;
};

}  // namespace ruk::store
