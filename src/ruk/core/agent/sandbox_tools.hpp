// The sandbox tools a turn may offer: the file tools, then run_code, and with the chat's own
// sandbox bash, str_replace_based_edit_tool, load_into_sandbox, start_app, stop_app and read_app;
// their names, and the seam to the sandbox executor. The lists are built once per process.
#pragma once

#include <string_view>

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include "ruk/core/agent/tool_outcome.hpp"

namespace ruk::agent {

[[nodiscard]] bool is_sandbox_tool(std::string_view name);
// start_app, read_app, stop_app.
[[nodiscard]] bool is_app_runtime_tool(std::string_view name);

[[nodiscard]] const boost::json::array& sandbox_tool_list(bool with_sandbox);

// The sandbox executor of one turn's chat sandbox session.
class SandboxToolRunner {
 public:
  virtual ~SandboxToolRunner() = default;
  [[nodiscard]] virtual ToolOutcome run_sandbox_tool(std::string_view name, const boost::json::value& input) = 0;
};

}  // namespace ruk::agent
