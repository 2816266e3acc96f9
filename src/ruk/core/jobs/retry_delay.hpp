// The back-off between attempts: the base doubled per attempt (at most 20 doublings), capped, with
// up to 20 % upward jitter that never passes the cap. Safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>

namespace ruk::jobs {

inline constexpr std::chrono::nanoseconds kDefaultRetryBase = std::chrono::seconds{1};
inline constexpr std::chrono::nanoseconds kDefaultRetryMax = std::chrono::seconds{300};

// `r` is a random fraction in [0, 1) drawn by the caller (values outside are clamped).
[[nodiscard]] std::chrono::nanoseconds retry_delay(std::chrono::nanoseconds base, std::chrono::nanoseconds max,
                                                   std::uint32_t n, double r);

// retry_delay with base 1 s, maximum 300 s and a fresh random fraction.
[[nodiscard]] std::chrono::nanoseconds default_retry_delay(std::uint32_t n);

// A uniform fraction in [0, 1) with 53 random bits from a per-thread generator.
[[nodiscard]] double random_fraction();

}  // namespace ruk::jobs
