#include "ruk/core/sandbox/code_execution.hpp"

#include <array>
#include <limits>
#include <set>

#include <boost/json/value.hpp>
#include <spdlog/spdlog.h>

#include "ruk/base/json.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/jobs/job_transport.hpp"

namespace ruk::sandbox {
namespace {

struct ReasonEntry {
  UnavailableReason reason;
  std::string_view code;
  std::string_view sentence;
};

constexpr std::array<ReasonEntry, 9> kReasons{{
    {UnavailableReason::kNotGvisor, "not_gvisor",
     "the sandbox's isolation check fails: sandboxes don't run under gVisor"},
    {UnavailableReason::kRootWritable, "root_writable",
     "the sandbox's isolation check fails: the sandbox's root filesystem is writable"},
    {UnavailableReason::kServiceAccountToken, "service_account_token",
     "the sandbox's isolation check fails: a service-account token is mounted in sandboxes"},
    {UnavailableReason::kNetworkNotIsolated, "network_not_isolated",
     "the sandbox's isolation check fails: the cluster doesn't enforce the sandbox's network policy"},
    {UnavailableReason::kSwap, "swap", "the sandbox's isolation check fails: the sandbox nodes use swap"},
    {UnavailableReason::kClusterNotReady, "cluster_not_ready", "the cluster isn't set up for the sandbox yet"},
    {UnavailableReason::kProbeFailed, "probe_failed", "the sandbox's isolation check couldn't run"},
    {UnavailableReason::kNotReporting, "not_reporting", "the sandbox service isn't reporting"},
    {UnavailableReason::kNoWorker, "no_worker", "no sandbox worker is running"},
}};

const ReasonEntry& entry_of(UnavailableReason reason) { return kReasons[static_cast<std::size_t>(reason)]; }

Capability own_status(bool off, std::string reason, std::optional<UnavailableReason> code, Instant now) {
  Capability c;
  c.available = false;
  c.off = off;
  c.reason = std::move(reason);
  c.reason_code = code;
  c.checked_at = now;
  return c;
}

// The window as a duration; one too large for signed nanoseconds counts as zero.
std::chrono::nanoseconds window_of(std::chrono::seconds window) {
  constexpr auto kMaxSeconds = std::numeric_limits<std::int64_t>::max() / 1'000'000'000;
  if (window.count() < 0 || window.count() > kMaxSeconds) return std::chrono::nanoseconds{0};
  return std::chrono::duration_cast<std::chrono::nanoseconds>(window);
}

bool read_reason_code(const boost::json::value& v, std::optional<UnavailableReason>& out) {
  if (v.is_null()) return true;
  std::string_view code;
  if (v.is_string()) {
    code = v.get_string();
  } else if (v.is_object() && v.get_object().size() == 1) {
    code = v.get_object().begin()->key();  // the variant written as an object with its one key
  } else {
    return false;
  }
  out = unavailable_reason_from_code(code);
  return out.has_value();
}

}  // namespace

std::string_view unavailable_reason_code(UnavailableReason reason) { return entry_of(reason).code; }

std::optional<UnavailableReason> unavailable_reason_from_code(std::string_view code) {
  for (const auto& e : kReasons)
    if (e.code == code) return e.reason;
  return std::nullopt;
}

std::string_view unavailable_reason_sentence(UnavailableReason reason) { return entry_of(reason).sentence; }

std::optional<Capability> parse_capability(std::string_view text) {
  auto parsed = json::parse(text);  // refuses duplicate keys
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto& o = parsed->get_object();
  Capability c;
  c.reported = true;
  const auto* available = o.if_contains("available");
  const auto* checked_at = o.if_contains("checked_at");
  if (available == nullptr || !available->is_bool() || checked_at == nullptr || !checked_at->is_string())
    return std::nullopt;
  c.available = available->get_bool();
  auto at = parse_rfc3339(checked_at->get_string());
  if (!at) return std::nullopt;
  c.checked_at = *at;
  if (const auto* v = o.if_contains("reason"); v != nullptr && !v->is_null()) {
    if (!v->is_string()) return std::nullopt;
    c.reason = std::string(v->get_string());
  }
  if (const auto* v = o.if_contains("reason_code"); v != nullptr && !read_reason_code(*v, c.reason_code))
    return std::nullopt;
  if (const auto* v = o.if_contains("off"); v != nullptr) {
    if (!v->is_bool()) return std::nullopt;
    c.off = v->get_bool();
  }
  if (const auto* v = o.if_contains("unavailable_pools"); v != nullptr) {
    if (!v->is_array()) return std::nullopt;
    for (const auto& pool : v->get_array()) {
      if (!pool.is_string()) return std::nullopt;
      c.unavailable_pools.emplace_back(pool.get_string());
    }
  }
  if (const auto* v = o.if_contains("start_wait_seconds"); v != nullptr) {
    if (v->is_uint64()) {
      c.start_wait_seconds = v->get_uint64();
    } else if (v->is_int64() && v->get_int64() >= 0) {
      c.start_wait_seconds = static_cast<std::uint64_t>(v->get_int64());
    } else {
      return std::nullopt;
    }
  }
  return c;
}

CodeExecutionStatus status_of(const Capability& capability) {
  if (capability.available) return CodeExecutionStatus::kAvailable;
  return capability.off ? CodeExecutionStatus::kOff : CodeExecutionStatus::kUnavailable;
}

std::string_view status_text(CodeExecutionStatus status) {
  switch (status) {
    case CodeExecutionStatus::kAvailable: return "available";
    case CodeExecutionStatus::kOff: return "off";
    case CodeExecutionStatus::kUnavailable: return "unavailable";
  }
  return "unavailable";
}

std::optional<Capability> read_code_execution_capability(const jobs::JobQueue* queue) {
  if (queue == nullptr || !queue->transport) return std::nullopt;
  auto text = queue->transport->load_value(kCapabilityKey);
  if (!text || !*text) return std::nullopt;
  return parse_capability(**text);
}

Capability check_sandbox_service_ready(const jobs::JobQueue* queue, const CodeExecutionSettings& settings,
                                       Instant now) {
  if (!settings.enabled) return own_status(true, "code execution isn't enabled on this installation", {}, now);
  if (queue == nullptr) return own_status(true, "the job queue isn't configured", {}, now);
  auto report = read_code_execution_capability(queue);
  if (!report)
    return own_status(false, "the sandbox service hasn't reported yet", UnavailableReason::kNotReporting, now);
  if (report->checked_at.plus(window_of(settings.report_window)) < now)
    return own_status(false, "the sandbox service stopped reporting", UnavailableReason::kNotReporting, now);
  if (!report->available) return *std::move(report);
  if (!jobs::job_kind_supported(*queue, "code.run"))
    return own_status(false, "no sandbox worker is running", UnavailableReason::kNoWorker, now);
  return *std::move(report);
}

SandboxResult<void> require_code_execution(const jobs::JobQueue* queue, const CodeExecutionSettings& settings,
                                           Instant now) {
  const Capability status = check_sandbox_service_ready(queue, settings, now);
  if (status.available) return {};
  if (!status.reported) return fail(sandbox_unavailable_error(status.reason.value_or("unavailable")));
  if (status.reason) spdlog::warn("code execution is unavailable: {}", *status.reason);
  return fail(sandbox_unavailable_error(status.reason_code ? unavailable_reason_sentence(*status.reason_code)
                                                           : std::string_view("unavailable")));
}

std::vector<SandboxSize> list_offered_sizes(const jobs::JobQueue* queue, const std::vector<SandboxSize>& configured) {
  const auto report = read_code_execution_capability(queue);
  if (!report) return configured;
  const std::set<std::string, std::less<>> down(report->unavailable_pools.begin(), report->unavailable_pools.end());
  std::vector<SandboxSize> offered;
  for (const auto& size : configured)
    if (!down.contains(size.pool)) offered.push_back(size);
  return offered;
}

SandboxResult<SandboxSize> resolve_run_size(const jobs::JobQueue* queue, const std::vector<SandboxSize>& configured,
                                            std::string_view name) {
  auto offered = list_offered_sizes(queue, configured);
  std::vector<std::string> names;
  for (auto& size : offered) {
    if (size.name == name) return std::move(size);
    names.push_back(size.name);
  }
  return fail(size_unavailable_error(name, names));
}

SandboxLimits resolve_sandbox_limits(const jobs::JobQueue* queue, const std::vector<SandboxSize>& configured,
                                     const CodeExecutionSettings& settings) {
  SandboxLimits limits{{}, settings.max_concurrent_runs, settings.max_concurrent_sessions,
                       settings.max_concurrent_apps};
  for (const auto& size : list_offered_sizes(queue, configured)) limits.size_names.push_back(size.name);
  return limits;
}

}  // namespace ruk::sandbox
