// A conversation's sandbox session: one at a time, run by the outside sandbox service for one
// principal. Ensuring a session answers the caller's own live session, takes another principal's
// over (a session is never lent), or starts the next generation and queues its job. Synchronous;
// safe from any thread; holds no lock of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/sandbox/code_execution.hpp"
#include "ruk/core/sandbox/environments.hpp"
#include "ruk/core/store/records/sandbox_records.hpp"

namespace ruk::jobs {
struct JobQueue;
}
namespace ruk::store {
class SandboxStore;
}

namespace ruk::sandbox {

inline constexpr std::chrono::seconds kDefaultSessionLifetime{14'400};

enum class SessionState : std::uint8_t { kStarting = 0, kReady = 1, kStopping = 2, kStopped = 3, kUnavailable = 4 };
// Any text other than the five states reads as stopped.
[[nodiscard]] SessionState parse_session_state(std::string_view text);
// "starting" or "ready", and `now` before its end.
[[nodiscard]] bool session_is_live(const store::SandboxSessionRecord& session, Instant now);

// The UUID (version 4 bits) of the SHA-256 of
// "sandbox-session:{conversation}:{principal}:{generation}:{seed}".
[[nodiscard]] std::string derive_session_id(std::string_view conversation_id, std::string_view principal_id,
                                            std::int64_t generation, std::string_view seed);
// The seed of a conversation's first session: the UTC calendar date, "2026-12-18".
[[nodiscard]] std::string first_session_seed(Instant now);

// What the conversation's agent asks of its sandbox.
struct AgentSandboxNeeds {
  std::optional<std::string> environment;
  std::optional<std::string> size;
};

struct SessionCaller {
  std::string principal_id;
  std::string principal_type = "user";  // or "service_identity"
  std::optional<std::string> api_key_id;
};

struct SessionServices {
  store::SandboxStore& sessions;
  store::WorkspaceStore& workspaces;
  store::SandboxEnvironmentStore& environments;
  const jobs::JobQueue* jobs = nullptr;
  const Clock& clock;
  EnvironmentSettings environment_settings;
  CodeExecutionSettings limits;
  std::vector<SandboxSize> sizes;
  std::chrono::seconds lifetime = kDefaultSessionLifetime;
  // Waits (up to its own deadline) until the job of a session being taken over has ended.
  std::function<void(const std::string& job_id)> await_job_end;
};

[[nodiscard]] SandboxResult<store::SandboxSessionRecord> ensure_sandbox_session(
    const SessionServices& services, const SessionCaller& caller, const std::string& organisation_id,
    const std::string& workspace_id, const std::string& conversation_id, const std::optional<AgentSandboxNeeds>& needs);

}  // namespace ruk::sandbox
