// The answer of an operation a store does not implement yet: interfaces that grew an operation
// give it this default body, so every store keeps building until it implements the operation.
// A value; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

[[nodiscard]] inline StoreError unsupported_operation(std::string_view operation) {
  return StoreError::backend(std::string(operation) + " is not supported by this store");
}

}  // namespace ruk::store
