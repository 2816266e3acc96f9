// The error value of the vault: a message, and the store error when a store call failed.
// A plain value type.
#pragma once

#include <optional>
#include <string>

#include "ruk/core/store/store_error.hpp"

namespace ruk::vault {

struct VaultError {
  std::string message;
  std::optional<store::StoreError> store_error;  // set when a data-key store call failed
  friend bool operator==(const VaultError& a, const VaultError& b) { return a.message == b.message; }
};

}  // namespace ruk::vault
