// A liveness probe of the store.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

class StoreProbe {
 public:
  virtual ~StoreProbe() = default;

  [[nodiscard]] virtual StoreResult<void> ping() = 0;
};

}  // namespace ruk::store
