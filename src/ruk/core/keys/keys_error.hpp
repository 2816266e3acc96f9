// The error of this area's store-backed operations: a refused input, a refusal with its HTTP
// status and code, or a store failure. The HTTP layer answers each in one place.
// A plain value type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "ruk/core/keys/validation_failure.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::keys {

struct Refusal {
  std::uint16_t status = 409;
  std::string code;
  std::string message;
  std::optional<std::int64_t> trigger_count;  // details of "identity_in_use"
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

using KeysError = std::variant<ValidationFailure, Refusal, store::StoreError>;

}  // namespace ruk::keys
