// Which events each consumer has already handled, so a redelivered event is handled once.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <string>

#include "ruk/core/store/store_error.hpp"
#include "ruk/core/store/store_time.hpp"

namespace ruk::store {

class ProcessedEventStore {
 public:
  virtual ~ProcessedEventStore() = default;

  [[nodiscard]] virtual StoreResult<bool> is_event_processed(const std::string& consumer,
                                                             const std::string& event_id) = 0;
  [[nodiscard]] virtual StoreResult<void> mark_event_processed(const std::string& consumer,
                                                               const std::string& event_id, Ttl retention) = 0;
};

}  // namespace ruk::store
