// The tools of a space's apps in a turn: the name the model calls an app tool by, and their
// definitions in the model request, with stand-ins that keep earlier calls of tools not offered now
// valid. The seam to the app tools service that offers and calls them. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include "ruk/core/agent/tool_outcome.hpp"

namespace ruk::agent {

struct AppToolEntry {
  std::string app;
  std::string tool;
  std::string description;
  boost::json::value input_schema;
};

struct AppToolsOfTurn {
  std::vector<AppToolEntry> offered;
  std::vector<std::string> left_out_apps;
  std::vector<std::string> transcript_only;
  [[nodiscard]] bool empty() const { return offered.empty() && left_out_apps.empty() && transcript_only.empty(); }
};

// "{app}__{tool}"
[[nodiscard]] std::string app_tool_name(const AppToolEntry& entry);
// The first offered tool whose name is exactly `name`.
[[nodiscard]] const AppToolEntry* find_app_tool(const std::vector<AppToolEntry>& offered, std::string_view name);
// Appends the offered tools' definitions, then one stand-in per transcript-only name.
void app_tool_definitions(boost::json::array& tools, const AppToolsOfTurn& app_tools);

// The app tools service's caller of one turn's chat sandbox session.
class AppToolCaller {
 public:
  virtual ~AppToolCaller() = default;
  [[nodiscard]] virtual ToolOutcome call_app_tool(const AppToolEntry& entry, const boost::json::value& input) = 0;
};

}  // namespace ruk::agent
