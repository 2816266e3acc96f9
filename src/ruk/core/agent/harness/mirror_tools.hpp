// The coding agent's mirrored tools: Bash, Read, Edit, Write, Glob and Grep under the names and
// with the results the coding agent expects, acting on the space's sandbox through shell commands
// (file contents cross as base64; searches run ripgrep; every path placed in a command is quoted). One call at a time per
// run; the context's `read_files` persists from call to call.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include <boost/json/fwd.hpp>

#include "ruk/core/agent/harness/edit_diff.hpp"
#include "ruk/core/agent/harness/harness_shell.hpp"

namespace ruk::harness {

struct MirrorContext {
  std::string cwd;                   // where the coding agent was started, on this machine
  std::string root = "/workspace";  // the sandbox directory that stands for `cwd`
  std::set<std::string> read_files;  // sandbox paths whose current content the agent has seen
};

struct ImageContent {
  std::string media_type;
  std::string data;  // standard base64 with padding
  friend bool operator==(const ImageContent&, const ImageContent&) = default;
};

struct MirrorOutput {
  std::string summary;
  std::variant<std::string, ImageContent> content;
  std::optional<FileDiff> diff;
  bool is_error = false;

  [[nodiscard]] const std::string& text() const { return std::get<std::string>(content); }
};

[[nodiscard]] MirrorOutput error_result(std::string message);
[[nodiscard]] MirrorOutput tool_use_error(std::string_view message);

// "'" + the text with each "'" written as "'\''" + "'".
[[nodiscard]] std::string shell_quote(std::string_view text);
[[nodiscard]] std::string map_to_sandbox_path(const MirrorContext& context, std::string_view path);
[[nodiscard]] std::string map_to_shown_path(const MirrorContext& context, std::string_view path);
[[nodiscard]] std::string file_extension(std::string_view path);
// "512.0KB", "1.5MB".
[[nodiscard]] std::string size_text(std::uint64_t bytes);

// Runs one call of Bash, Read, Edit, Write, Glob or Grep; any other name is a tool-use error.
[[nodiscard]] MirrorOutput run_mirrored_tool(HarnessShell& shell, MirrorContext& context, std::string_view name,
                                             const boost::json::value& arguments, std::string_view call_id);

}  // namespace ruk::harness
