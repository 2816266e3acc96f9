// Named leases: one holder until an expiry; the grant is free, held by the same holder, or expired.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <string>

#include "ruk/core/store/store_error.hpp"
#include "ruk/core/store/store_time.hpp"

namespace ruk::store {

class LeaseStore {
 public:
  virtual ~LeaseStore() = default;

  // True when `holder` has the lease afterwards (taken or renewed until now + ttl).
  [[nodiscard]] virtual StoreResult<bool> acquire_lease(const std::string& name, const std::string& holder,
                                                        Ttl ttl) = 0;
  [[nodiscard]] virtual StoreResult<void> release_lease(const std::string& name, const std::string& holder) = 0;
};

}  // namespace ruk::store
