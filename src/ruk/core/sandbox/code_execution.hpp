// Whether code execution is available now, in which words it is not, which sandbox sizes are
// offered and the concurrency limits. The sandbox service reports on itself under a key of the
// job transport; every call takes a fresh reading. Pure reads; safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/sandbox/run_environments.hpp"
#include "ruk/core/sandbox/sandbox_error.hpp"

namespace ruk::jobs {
struct JobQueue;
}

namespace ruk::sandbox {

inline constexpr std::string_view kCapabilityKey = "capability.code_execution";

// Why code execution that is switched on can't run now.
enum class UnavailableReason : std::uint8_t {
  kNotGvisor,
  kRootWritable,
  kServiceAccountToken,
  kNetworkNotIsolated,
  kSwap,
  kClusterNotReady,
  kProbeFailed,
  kNotReporting,
  kNoWorker,
};

[[nodiscard]] std::string_view unavailable_reason_code(UnavailableReason reason);
[[nodiscard]] std::optional<UnavailableReason> unavailable_reason_from_code(std::string_view code);
// The sentence a client is given for the code.
[[nodiscard]] std::string_view unavailable_reason_sentence(UnavailableReason reason);

// The sandbox service's report, and the status this module answers in the same shape.
struct Capability {
  bool available = false;
  std::optional<std::string> reason;  // the service's own words may name cluster addresses: log only
  std::optional<UnavailableReason> reason_code;
  bool off = false;
  std::vector<std::string> unavailable_pools;
  std::uint64_t start_wait_seconds = 0;
  Instant checked_at;
  // Whether `reason` is the service's own text rather than one of this module's.
  bool reported = false;
  friend bool operator==(const Capability&, const Capability&) = default;
};

// The report's JSON text; none when it is not a readable report (a duplicate or missing required
// key, an unknown reason code, a bad time). Unknown keys are ignored.
[[nodiscard]] std::optional<Capability> parse_capability(std::string_view text);

enum class CodeExecutionStatus : std::uint8_t { kAvailable, kOff, kUnavailable };
[[nodiscard]] CodeExecutionStatus status_of(const Capability& capability);
[[nodiscard]] std::string_view status_text(CodeExecutionStatus status);

struct CodeExecutionSettings {
  bool enabled = false;  // SANDBOX_ENABLED
  std::chrono::seconds report_window{1800};
  std::uint32_t max_concurrent_runs = 50;
  std::uint32_t max_concurrent_sessions = 20;
  std::uint32_t max_concurrent_apps = 20;
};

// The report under kCapabilityKey; none without a queue, on a transport error, with no entry or
// an unreadable text.
[[nodiscard]] std::optional<Capability> read_code_execution_capability(const jobs::JobQueue* queue);

// Never fails: every problem is an unavailable status with its reason. `queue` may be null.
[[nodiscard]] Capability check_sandbox_service_ready(const jobs::JobQueue* queue, const CodeExecutionSettings& settings,
                                                     Instant now);

// 503 "sandbox_unavailable" unless available. A reason the service wrote itself is logged and
// replaced by its code's sentence ("unavailable" without a code); this module's own reasons are
// shown as they are.
[[nodiscard]] SandboxResult<void> require_code_execution(const jobs::JobQueue* queue,
                                                         const CodeExecutionSettings& settings, Instant now);

// The configured sizes in configured order, without those whose pool the latest report (fresh or
// not) names as unavailable.
[[nodiscard]] std::vector<SandboxSize> list_offered_sizes(const jobs::JobQueue* queue,
                                                          const std::vector<SandboxSize>& configured);

// The offered size of exactly that name; else 422 "sandbox_tier_unavailable" naming those offered.
[[nodiscard]] SandboxResult<SandboxSize> resolve_run_size(const jobs::JobQueue* queue,
                                                          const std::vector<SandboxSize>& configured,
                                                          std::string_view name);

struct SandboxLimits {
  std::vector<std::string> size_names;
  std::uint32_t max_concurrent_runs = 0;
  std::uint32_t max_concurrent_sessions = 0;
  std::uint32_t max_concurrent_apps = 0;
  friend bool operator==(const SandboxLimits&, const SandboxLimits&) = default;
};

[[nodiscard]] SandboxLimits resolve_sandbox_limits(const jobs::JobQueue* queue,
                                                   const std::vector<SandboxSize>& configured,
                                                   const CodeExecutionSettings& settings);

}  // namespace ruk::sandbox
