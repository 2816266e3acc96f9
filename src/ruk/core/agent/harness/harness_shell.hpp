// Command runs of the coding agent's mirrored tools in the run's sandbox: the shell interface the
// tools call, and the cleaning of the markers the sandbox writes at the end of an output.
// HarnessShell implementations are used by one mirrored call at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"

namespace ruk::harness {

struct ExecOutput {
  std::string output;
  std::optional<std::int32_t> exit_code;  // none: the command ended the shell
  bool timed_out = false;
  bool truncated = false;
  friend bool operator==(const ExecOutput&, const ExecOutput&) = default;
};

class HarnessShell {
 public:
  virtual ~HarnessShell() = default;
  // Runs a bash command line in the sandbox; a failure is a text for the tool to show.
  [[nodiscard]] virtual Result<ExecOutput, std::string> exec(std::string_view command,
                                                            std::optional<std::chrono::milliseconds> limit,
                                                            bool agent_command) = 0;
};

// What the sandbox answers for one command, before its end markers are removed.
struct SandboxCommandReply {
  std::string output;
  std::optional<std::int32_t> exit_code;
  bool not_run = false;
  bool timed_out = false;
  bool truncated = false;
  bool shell_restarted = false;
  std::optional<std::string> stop_reason;
};

// The reply as the tools see it, or the failure text (the sandbox stopped, the command couldn't run).
[[nodiscard]] Result<ExecOutput, std::string> exec_output_of(SandboxCommandReply reply);

// The time limit the sandbox is given: whole seconds, rounded up.
[[nodiscard]] std::int64_t limit_seconds(std::chrono::milliseconds limit);

}  // namespace ruk::harness
