// The one place where store errors become ApiErrors, and the retry rule of store reads on the
// request path. Stateless; safe from any thread.
#pragma once

#include "ruk/api/http/api_error.hpp"
#include "ruk/core/store/store_error.hpp"
#include "ruk/core/store/transient_retry.hpp"

namespace ruk::api {

// A conflict is never transient; a backend failure is when the store marked it so.
[[nodiscard]] bool is_retryable_store_error(const store::StoreError& error);

// 409 "conflict" "{what} already exists", 503 "unavailable" for a transient failure, else 500.
[[nodiscard]] ApiError api_error_from_store_error(const store::StoreError& error);

// A read on the request path, retried by the store's transient-failure rule.
template <class Read>
auto read_with_store_retry(Read&& read) -> decltype(read()) {
  return store::read_with_transient_retry(std::forward<Read>(read));
}

}  // namespace ruk::api
