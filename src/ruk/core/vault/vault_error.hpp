// The error value of the vault: a message, and the store error when a store call failed.
// A plain value type.
#pragma once

#include <string>

namespace ruk::vault {

struct VaultError {
  std::string message;
  friend bool operator==(const VaultError& a, const VaultError& b) { return a.message == b.message; }
};

}  // namespace ruk::vault
