#include "ruk/core/agent/sandbox_tools.hpp"

#include <array>
#include <algorithm>

#include "ruk/core/agent/file_tools.hpp"

namespace ruk::agent {

namespace bj = boost::json;

namespace {

constexpr std::array<std::string_view, 7> kSandboxTools = {"bash",      "run_code", "load_into_sandbox",
                                                           "str_replace_based_edit_tool", "start_app", "read_app",
                                                           "stop_app"};

// The least form of the sandbox tools' definitions; the sandbox area owns their wording.
bj::array build(bool with_sandbox) {
  bj::array tools = file_tool_definitions();
  tools.push_back(tool_definition(
      "run_code",
      "Run a space code file, or a short program, in an isolated sandbox without network access, and read its "
      "output. Files the code writes to $RUK_OUT are saved to the space.",
      bj::object{
          {"file_id", nullable_schema(string_schema(), "A runnable space file; null to run code instead.")},
          {"language", nullable_schema(string_schema(), "The language of code, such as python; null with file_id.")},
          {"code", nullable_schema(string_schema(), "The program; null with file_id.")},
      }));
  if (!with_sandbox) return tools;
  tools.push_back(bj::object{{"type", "bash_20250124"}, {"name", "bash"}});
  tools.push_back(bj::object{{"type", "text_editor_20250728"}, {"name", "str_replace_based_edit_tool"}});
  tools.push_back(tool_definition(
      "load_into_sandbox", "Copy space files into the sandbox's working copy under /workspace.",
      bj::object{{"paths", bj::object{{"type", "array"},
                                      {"items", {{"type", "string"}}},
                                      {"description", "1-50 space paths, as index.tsv lists them."}}}}));
  tools.push_back(tool_definition(
      "start_app", "Start one of the space's apps beside the shell (at most 3 at once); app_id null lists the apps.",
      bj::object{{"app_id", nullable_schema(string_schema(), "The app to start; null to list the apps.")}}));
  tools.push_back(tool_definition("stop_app", "Stop a running app.", bj::object{{"app_id", string_schema()}}));
  tools.push_back(tool_definition("read_app", "An app's status and the end of its log.",
                                  bj::object{{"app_id", string_schema()}}));
  return tools;
}

}  // namespace

bool is_sandbox_tool(std::string_view name) {
  return std::find(kSandboxTools.begin(), kSandboxTools.end(), name) != kSandboxTools.end();
}

bool is_app_runtime_tool(std::string_view name) {
  return name == "start_app" || name == "read_app" || name == "stop_app";
}

const bj::array& sandbox_tool_list(bool with_sandbox) {
  static const bj::array with = build(true);
  static const bj::array without = build(false);
  return with_sandbox ? with : without;
}

}  // namespace ruk::agent
