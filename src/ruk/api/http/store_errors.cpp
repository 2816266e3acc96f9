#include "ruk/api/http/store_errors.hpp"

namespace ruk::api {

bool is_retryable_store_error(const store::StoreError& error) { return !error.is_conflict() && error.is_transient(); }

ApiError api_error_from_store_error(const store::StoreError& error) {
  if (error.is_conflict()) return new_api_error(409, "conflict", error.message());
  if (is_retryable_store_error(error)) return service_unavailable_error(error.message());
  return internal_error(error.message());
}

}  // namespace ruk::api
