#include "ruk/core/agent/app_tools.hpp"

#include <boost/json/object.hpp>

namespace ruk::agent {

namespace bj = boost::json;

std::string app_tool_name(const AppToolEntry& entry) { return entry.app + "__" + entry.tool; }

const AppToolEntry* find_app_tool(const std::vector<AppToolEntry>& offered, std::string_view name) {
  for (const auto& entry : offered) {
    if (app_tool_name(entry) == name) return &entry;
  }
  return nullptr;
}

void app_tool_definitions(bj::array& tools, const AppToolsOfTurn& app_tools) {
  for (const auto& entry : app_tools.offered) {
    tools.push_back(bj::object{{"name", app_tool_name(entry)},
                               {"description", entry.description},
                               {"strict", true},
                               {"input_schema", entry.input_schema}});
  }
  for (const auto& name : app_tools.transcript_only) {
    tools.push_back(bj::object{
        {"name", name}, {"description", "Not available in this turn."}, {"input_schema", {{"type", "object"}}}});
  }
}

}  // namespace ruk::agent
