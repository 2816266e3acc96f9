// Sign-in flows in progress, sealed by the caller and found by the hash of their id.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <optional>
#include <string>

#include "ruk/core/store/store_error.hpp"
#include "ruk/core/store/store_time.hpp"

namespace ruk::store {

class LoginFlowStore {
 public:
  virtual ~LoginFlowStore() = default;

  [[nodiscard]] virtual StoreResult<void> put_login_flow(const std::string& id_hash, const std::string& sealed,
                                                         Ttl ttl) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<std::string>> get_login_flow(const std::string& id_hash) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_login_flow(const std::string& id_hash) = 0;
  // Removes the flow; answers its sealed text only when it had not expired (at most once).
  [[nodiscard]] virtual StoreResult<std::optional<std::string>> take_login_flow(const std::string& id_hash) = 0;
};

}  // namespace ruk::store
