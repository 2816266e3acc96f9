// Flow step keys: a step id optionally followed by "~" and a decimal count.
// Pure; allocates nothing; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ruk::jobs {

struct StepKeyParts {
  std::string_view base;               // the bytes before the first "~" (a view into the key)
  std::optional<std::uint64_t> count;  // the number after it, when the rest is one
};

// Splits at the first "~" only; a rest that is not an unsigned 64-bit decimal (optional "+",
// digits, no more) gives no count but still cuts the base there.
[[nodiscard]] StepKeyParts split_counter_suffix(std::string_view key);

}  // namespace ruk::jobs
