// Sealed e-mails waiting to be sent; written only with the outbox event that carries them.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <optional>
#include <string>

#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

class PendingEmailStore {
 public:
  virtual ~PendingEmailStore() = default;

  [[nodiscard]] virtual StoreResult<std::optional<std::string>> get_pending_email(const std::string& id) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_pending_email(const std::string& id) = 0;
};

}  // namespace ruk::store
