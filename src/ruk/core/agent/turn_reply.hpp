// The body of one turn once its agent, model and requester are settled: the transcript from the
// stored messages with the turn's context message, the tools and context the turn may offer, the
// model loop, and then the reply: its quote and file links resolved, stored with the turn's model
// messages, and the run ended with "done" or "error". Reports only through run events.
// Runs on the turn's task.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "ruk/core/agent/run_events.hpp"
#include "ruk/core/agent/turn_environment.hpp"

namespace ruk::agent {

struct TurnSetup {
  TurnEnvironment& env;
  store::ConversationRecord conversation;
  jobs::AgentTurnPayload payload;
  std::string run_id;
  std::string agent_id;  // "ruk" for the built-in assistant
  // A custom agent's (or a flow step's) instructions and tool names; none: the built-in assistant.
  std::optional<AgentSpec> agent;
  std::optional<std::vector<std::string>> allowed_models;  // a custom agent's models
  std::uint8_t runtime_kind = 0;
  std::string model;
  std::optional<FlowStepContext> flow_step;
  std::optional<std::string> channel_block;
  std::optional<std::string> ask_outcome_block;
  std::shared_ptr<AskToolRunner> asks;
  bool release_gate = false;
  const RunEvents& events;
  std::stop_token cancel;
  std::optional<std::uint32_t> max_iterations;
};

void run_turn_reply(TurnSetup& setup);

// The interface locale of the turn: the newest turn context note's "interface_locale: " line, else
// the payload's context, else "en".
[[nodiscard]] std::string turn_locale(const boost::json::array& transcript, const jobs::AgentTurnPayload& payload);
// One of "en", "de", "fr", "es", "it", "el", "hu" after trimming and lower-casing; else none.
[[nodiscard]] std::optional<std::string> parse_locale(std::string_view tag);

// The turn's web context: the addresses of the transcript's texts and address-making tool results.
[[nodiscard]] WebContext build_web_context(std::shared_ptr<const WebAccess> web, bool web_search, bool web_fetch,
                                           bool search_withheld_eu, std::string locale,
                                           const boost::json::array& transcript);

// The tool names of the transcript's app tool calls ("<app>__<tool>"), newest first, once each.
[[nodiscard]] std::vector<std::string> earlier_app_tools(const boost::json::array& transcript);

// Adds each tool call part's files to the map (by file id; the first entry of an id stays).
void collect_tool_files(const boost::json::array& parts, std::map<std::string, boost::json::object>& files);

// The reply's file links: at most 20 files, each reference once per (file, version), resolved from
// the turn's tool results, the conversation's earlier tool results, or the space.
[[nodiscard]] boost::json::array resolve_reply_file_links(TurnEnvironment& env,
                                                          const store::ConversationRecord& conversation,
                                                          const boost::json::array& reply_parts);

}  // namespace ruk::agent
