// Repeats a store read on the authentication path while the store reports a transient failure:
// after 100 and then 400 milliseconds, only while the time since the first read plus the wait
// stays under 2 seconds. The caller's thread sleeps between reads; no lock is held.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "ruk/core/store/store_error.hpp"

namespace ruk::keys {

struct RetryClock {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };
};

template <class Read>
auto read_with_transient_retry(Read&& read, const RetryClock& clock = {}) -> decltype(read()) {
  using namespace std::chrono_literals;
  constexpr std::chrono::milliseconds kWaits[] = {100ms, 400ms};
  const auto started = clock.now();
  auto result = read();
  for (std::chrono::milliseconds wait : kWaits) {
    if (result.has_value() || !result.error().is_transient()) break;
    if (clock.now() - started + wait >= 2s) break;
    clock.sleep(wait);
    result = read();
  }
  return result;
}

}  // namespace ruk::keys
