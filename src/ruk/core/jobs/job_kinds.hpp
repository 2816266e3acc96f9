// Job kind names (the rule every kind must pass) and the built-in time limit and attempt budget of
// each known kind. Pure functions over constant tables; safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ruk::jobs {

// No attempt budget may exceed this, whether given at enqueue or taken from a handler's policy.
inline constexpr std::uint32_t kMaxAttemptsLimit = 25;

struct JobKindLimits {
  std::chrono::seconds timeout;
  std::uint32_t max_attempts = 0;
  friend bool operator==(const JobKindLimits&, const JobKindLimits&) = default;
};

// 1..64 bytes of dot-separated segments of [a-z0-9_], none empty and none exactly "high".
[[nodiscard]] bool is_valid_job_kind(std::string_view kind);

// The limits of a kind the table knows (exact, case-sensitive match); none for any other kind.
[[nodiscard]] std::optional<JobKindLimits> job_kind_limits(std::string_view kind);

}  // namespace ruk::jobs
