// Model request assembly: the Messages API body of one model call (the model and its fixed options,
// the system prompt, the transcript normalised for the provider, the tools the turn offers) and
// the beta values that go with it, then the space context of the turn and the provider's limits on
// strict tools. Pure functions; the tool lists they read are built once per process.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "ruk/core/agent/app_tools.hpp"
#include "ruk/core/agent/help_tools.hpp"
#include "ruk/core/agent/model_client.hpp"
#include "ruk/core/agent/system_prompt.hpp"

namespace ruk::agent {

struct RequestInputs {
  std::string model;
  std::optional<AgentSpec> agent;  // the custom agent that runs the turn
  bool run_code = false;
  bool sandbox = false;
  PromptFlags flags;
};

struct SpaceContext {
  std::vector<ConnectedSpace> connected;
  std::optional<std::string> apps_block;
  std::optional<boost::json::value> result_schema;  // a flow step's declared result
  AppToolsOfTurn app_tools;
  std::vector<WorkspaceSkill> skills;  // the skills offered in the turn
};

[[nodiscard]] ModelRequest build_model_request(const RequestInputs& inputs, const boost::json::array& transcript);
[[nodiscard]] ModelRequest assemble_model_request(const RequestInputs& inputs, const SpaceContext& space,
                                                  const boost::json::array& transcript);

// A message's content as a list of blocks: an array as it is, a string as one text block.
[[nodiscard]] boost::json::array content_blocks(const boost::json::value& content);
[[nodiscard]] bool transcript_uses_tool(const boost::json::array& messages, std::string_view tool_name);

// The transcript as the provider of the model takes it.
[[nodiscard]] boost::json::array normalise_transcript(const boost::json::array& transcript, std::string_view model,
                                                      bool compaction_on, bool fallbacks_on);

// Removes "strict" from the tools that would break the provider's limits (20 strict tools, 24
// optional and 16 union-typed parameters among them).
void apply_strict_limits(boost::json::array& tools);

}  // namespace ruk::agent
