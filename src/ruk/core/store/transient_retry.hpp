// The one retry rule of store reads that met a transient failure (a database busy past its
// time-out): read again after 100 ms, then after 400 ms, only while the time since the first read
// plus the coming wait stays under 2 seconds. Other failures come back at once. The caller's
// thread sleeps between reads and holds no lock; tests inject the clock and the sleep.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

struct RetryClock {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };
};

inline constexpr std::chrono::milliseconds kTransientRetryWaits[] = {std::chrono::milliseconds(100),
                                                                     std::chrono::milliseconds(400)};
inline constexpr std::chrono::milliseconds kTransientRetryBudget{2000};

// `read` answers a StoreResult (or any result whose error says is_transient()).
template <class Read>
auto read_with_transient_retry(Read&& read, const RetryClock& clock = {}) -> decltype(read()) {
  const auto started = clock.now();
  auto result = read();
  for (std::chrono::milliseconds wait : kTransientRetryWaits) {
    if (result.has_value() || !result.error().is_transient()) break;
    if (clock.now() - started + wait >= kTransientRetryBudget) break;
    clock.sleep(wait);
    result = read();
  }
  return result;
}

}  // namespace ruk::store
