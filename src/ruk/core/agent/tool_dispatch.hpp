// Tool dispatch: one tool call of the model routed by its name to the executor that owns it, its
// outcome turned into the tool_result block the model reads and a tool-call part of the reply, the
// call announced to and settled on the run's event stream. It never fails: every problem is an
// error outcome the model reads. Calls of a turn run one after another on the turn's task.
#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"
#include "ruk/core/agent/app_tools.hpp"
#include "ruk/core/agent/ask_tools.hpp"
#include "ruk/core/agent/help_tools.hpp"
#include "ruk/core/agent/run_events.hpp"
#include "ruk/core/agent/sandbox_tools.hpp"
#include "ruk/core/agent/tool_outcome.hpp"
#include "ruk/core/agent/web_tools.hpp"
#include "ruk/core/store/records/stored_message.hpp"

namespace ruk::agent {

// One call of the model: its input, or the raw text when that did not parse as JSON.
struct ToolUse {
  std::string id;
  std::string name;
  boost::json::value input;
  std::optional<std::string> invalid_json;
};

// The file tools' executor (also of a flow step's submit_result); answers names it doesn't own
// with the unknown-tool error.
class FileToolRunner {
 public:
  virtual ~FileToolRunner() = default;
  [[nodiscard]] virtual ToolOutcome run_file_tool(std::string_view name, const boost::json::value& input) = 0;
};

// The record tools' executor.
class RecordToolRunner {
 public:
  virtual ~RecordToolRunner() = default;
  [[nodiscard]] virtual ToolOutcome run_record_tool(std::string_view name, const boost::json::value& input) = 0;
};

// The turn's conversation as its tools and its reply read it.
class ConversationReader {
 public:
  virtual ~ConversationReader() = default;
  // Whether the conversation is still there.
  [[nodiscard]] virtual Result<bool, ToolFailure> conversation_exists() = 0;
  // The conversation's stored messages in order.
  [[nodiscard]] virtual Result<std::vector<store::StoredMessage>, ToolFailure> list_messages() = 0;
};

// A stand-in executor for tools whose area has not been built: every name is unknown.
class UnknownTools final : public FileToolRunner, public RecordToolRunner {
 public:
  ToolOutcome run_file_tool(std::string_view name, const boost::json::value&) override { return unknown_tool(name); }
  ToolOutcome run_record_tool(std::string_view name, const boost::json::value&) override { return unknown_tool(name); }
};

// The executors and contexts of one turn's tools. An absent piece makes its tools unknown.
struct TurnTools {
  std::shared_ptr<FileToolRunner> files = std::make_shared<UnknownTools>();
  std::shared_ptr<RecordToolRunner> records = std::make_shared<UnknownTools>();
  std::shared_ptr<AskToolRunner> asks;               // with the turn's ask context
  std::shared_ptr<SandboxToolRunner> sandbox;        // with the chat's sandbox session
  std::shared_ptr<AppToolCaller> app_caller;         // with the chat's sandbox session
  std::shared_ptr<SkillTexts> skill_texts;
  std::shared_ptr<ConversationReader> conversation;  // for quote_message
  std::optional<HelpContext> help;
  std::optional<WebContext> web;
  // The sandbox context: present when the turn has one, with the app tools it offers.
  bool sandbox_context = false;
  AppToolsOfTurn app_tools;
};

struct ToolContext {
  const RunEvents& events;
  boost::json::array& reply_parts;
  TurnTools& tools;
  const std::vector<WorkspaceSkill>& skills;  // the skills usable in the turn
  std::stop_token cancel;
};

struct ToolDispatchResult {
  boost::json::object tool_result;
  bool ends_turn = false;
};

[[nodiscard]] ToolDispatchResult dispatch_tool_call(ToolContext& context, const ToolUse& call);

// The message of the rows that can be quoted: present, not deleted.
[[nodiscard]] bool is_quotable(const std::vector<store::StoredMessage>& rows, std::string_view message_id);

}  // namespace ruk::agent
