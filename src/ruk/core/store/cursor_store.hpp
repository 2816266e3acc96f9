// Named texts that background work keeps between runs.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <optional>
#include <string>

#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

class CursorStore {
 public:
  virtual ~CursorStore() = default;

  [[nodiscard]] virtual StoreResult<std::optional<std::string>> get_cursor(const std::string& name) = 0;
  [[nodiscard]] virtual StoreResult<void> set_cursor(const std::string& name, const std::string& cursor) = 0;
};

}  // namespace ruk::store
