// The one place where store errors become ApiErrors, and the retry rule of store reads on the
// request path. Stateless; safe from any thread.
#pragma once

#include <chrono>
#include <functional>
#include <type_traits>

#include "ruk/api/http/api_error.hpp"
#include "ruk/base/runtime/timer.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::api {

// A conflict is never transient; a backend failure is when the store marked it so.
[[nodiscard]] bool is_retryable_store_error(const store::StoreError& error);

// 409 "conflict" "{what} already exists", 503 "unavailable" for a transient failure, else 500.
[[nodiscard]] ApiError api_error_from_store_error(const store::StoreError& error);

// Retries a read while its error is transient: after 100 ms, then after 400 ms, never waiting
// past 2 s from the first attempt. Non-transient errors come back at once.
template <class Read>
auto read_with_store_retry(Read&& read) -> decltype(read()) {
  using namespace std::chrono_literals;
  const auto started = std::chrono::steady_clock::now();
  const std::chrono::milliseconds waits[] = {100ms, 400ms};
  auto result = read();
  for (auto wait : waits) {
    if (result || !is_retryable_store_error(result.error())) return result;
    if (std::chrono::steady_clock::now() - started + wait >= 2s) return result;
    sleep_for(wait, {});
    result = read();
  }
  return result;
}

}  // namespace ruk::api
