// Recent sign-in attempts per key, counted over a sliding window: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <cstdint>
#include <string>

#include "ruk/base/time.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

class LoginAttemptStore {
 public:
  virtual ~LoginAttemptStore() = default;

  // The number of attempts of `key` within the window including this one, or 1001 when 1000
  // already lie within it (then nothing is recorded).
  [[nodiscard]] virtual StoreResult<std::uint32_t> record_login_attempt(const std::string& key,
                                                                        std::int64_t window_seconds,
                                                                        Instant now) = 0;
  [[nodiscard]] virtual StoreResult<void> clear_login_attempts(const std::string& key) = 0;
};

}  // namespace ruk::store
