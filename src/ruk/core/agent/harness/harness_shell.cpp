#include "ruk/core/agent/harness/harness_shell.hpp"

#include <fmt/format.h>

namespace ruk::harness {
namespace {

void drop_suffix(std::string& text, std::string_view suffix) {
  if (text.ends_with(suffix)) text.resize(text.size() - suffix.size());
}

}  // namespace

Result<ExecOutput, std::string> exec_output_of(SandboxCommandReply reply) {
  if (reply.stop_reason)
    return fail(fmt::format("The sandbox stopped ({}). The next command starts a new one with a fresh copy of the "
                            "space; files saved at earlier steps are kept.",
                            *reply.stop_reason));
  if (reply.not_run && !reply.exit_code && !reply.timed_out) return fail(std::move(reply.output));
  std::string text = std::move(reply.output);
  if (reply.exit_code && *reply.exit_code != 0) drop_suffix(text, fmt::format("\n[exit code {}]", *reply.exit_code));
  if (reply.shell_restarted) drop_suffix(text, "\n[the shell was restarted]");
  drop_suffix(text, "\n[the command was interrupted]");
  if (reply.timed_out) drop_suffix(text, "\n[the command timed out and was stopped]");
  if (reply.truncated) {
    if (const auto at = text.find("\n[output truncated after "); at != std::string::npos) text.resize(at);
  }
  return ExecOutput{std::move(text), reply.exit_code, reply.timed_out, reply.truncated};
}

std::int64_t limit_seconds(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  return ms / 1000 + (ms % 1000 != 0 ? 1 : 0);
}

}  // namespace ruk::harness
