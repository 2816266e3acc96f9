// The system prompt of a model request: fixed sections chosen by the turn's features, a custom
// agent's instructions, then the blocks that describe the turn's space (connected spaces, apps,
// app tools, skills). Exactly the last block carries the cache breakpoint. Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/array.hpp>

#include "ruk/core/agent/app_tools.hpp"
#include "ruk/core/agent/help_tools.hpp"

namespace ruk::agent {

struct PromptFlags {
  std::optional<std::string> channel_block;
  bool web_search = false;
  bool web_fetch = false;
  bool multi_person = false;
  bool teams = false;
  bool asks = false;
  bool help = false;
  bool collections = false;
};

// A custom agent that runs the turn: its instructions and the tool names it may use (none: all).
struct AgentSpec {
  std::string instructions;
  std::optional<std::vector<std::string>> tools;
  [[nodiscard]] bool names_tool(std::string_view name) const;
};

struct ConnectedSpace {
  std::string id;
  std::string name;
  std::string folder;  // the sandbox folder name
  bool may_read = true;
  bool may_write = false;
};

// "&" "&amp;", then the double quote "&quot;", "<" "&lt;" and ">" "&gt;"; the single quote stays.
[[nodiscard]] std::string escape_xml_text(std::string_view text);

// Control characters (below U+0020, U+007F to U+009F) become spaces; nothing is trimmed.
[[nodiscard]] std::string sanitize_context_text(std::string_view text);

// Whether the Collections section goes into the prompt (and the record tools are offered).
[[nodiscard]] bool collections_in_prompt(const PromptFlags& flags, const AgentSpec* agent);

// Sections 1 to 11: the fixed sections the turn's features call for and the agent's instructions.
[[nodiscard]] boost::json::array fixed_system_blocks(const PromptFlags& flags, const AgentSpec* agent, bool run_code,
                                                     bool sandbox);

// Removes every breakpoint, then appends the lead-in and the content, the content with the breakpoint.
void append_system_block(boost::json::array& system, std::string_view lead_in, std::string content);

// Appends the space blocks whose condition holds: connected spaces, apps, app tools, skills.
void append_space_blocks(boost::json::array& system, const std::vector<ConnectedSpace>& connected, bool sandbox,
                         const std::optional<std::string>& apps_block, const AppToolsOfTurn& app_tools,
                         const std::vector<WorkspaceSkill>& skills);

}  // namespace ruk::agent
