// Time helpers shared by both stores: the `_ns` column value of an instant, expiry instants and
// calendar-day texts. Pure functions; safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>

#include "ruk/base/time.hpp"

namespace ruk::store {

// A time to live or retention. Callers with longer spans pass the largest value: an expiry never
// wraps, it saturates at the end of the representable range.
using Ttl = std::chrono::nanoseconds;

// The signed nanoseconds since the epoch stored in `_ns` columns (instants already saturate).
[[nodiscard]] constexpr std::int64_t timestamp_nanos_saturating(Instant t) { return t.unix_nanos(); }

// now + ttl, saturating at Instant::max() (a row that never expires in practice).
[[nodiscard]] Instant expiry_after(Instant now, Ttl ttl);

}  // namespace ruk::store
