// A refused input of this area's domain code: the field, the machine reason and the message,
// which the HTTP layer answers as 422 "validation_failed". A plain value type.
#pragma once

#include <optional>
#include <string>

namespace ruk::keys {

struct ValidationFailure {
  std::string field;  // empty when the refusal names no field
  std::string reason;
  std::string message;
  std::optional<long long> max;  // the `details` member "max" of a too-long text
  friend bool operator==(const ValidationFailure&, const ValidationFailure&) = default;
};

}  // namespace ruk::keys
