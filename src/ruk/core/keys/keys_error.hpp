// The error of this area's store-backed operations: a refused input, a refusal this area names,
// or a store failure. The HTTP layer picks each one's status and code in one place.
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
  enum class Kind {
    kNotFound,                      // the identity or key of the path does not exist here
    kServiceIdentityLimitReached,   // the organisation has its 100 service identities
    kApiKeyLimitReached,            // the identity has its 20 keys
    kManagedIdentity,               // a space or an app link manages the identity
    kApiKeyExpired,                 // an expired key cannot be rotated
    kIdentityInUse,                 // flow triggers still run as the identity
  };
  Kind kind = Kind::kNotFound;
  std::string message;
  std::optional<std::int64_t> trigger_count;  // kIdentityInUse: how many triggers
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

using KeysError = std::variant<ValidationFailure, Refusal, store::StoreError>;

}  // namespace ruk::keys
