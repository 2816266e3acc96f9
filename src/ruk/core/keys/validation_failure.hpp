// A refused input of this area's domain code: the field, the machine reason and the message,
// which the HTTP layer answers as 422 "validation_failed". A plain value type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ruk::keys {

struct ValidationFailure {
  std::string field;  // empty when the refusal names no field
  std::string reason;
  std::string message;
  // The `details` members "max" and "min" of a too-long text or an out-of-range number.
  std::optional<std::int64_t> max;
  std::optional<std::int64_t> min;
  friend bool operator==(const ValidationFailure&, const ValidationFailure&) = default;
};

}  // namespace ruk::keys
