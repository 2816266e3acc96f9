#include "ruk/core/agent/tool_dispatch.hpp"

#include <chrono>

#include <fmt/format.h>

#include "ruk/base/json.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/agent/canonical_json.hpp"
#include "ruk/core/agent/record_tools.hpp"

namespace ruk::agent {

namespace bj = boost::json;

namespace {

// Skills whose files nothing can read: every read is refused.
class NoSkillTexts final : public SkillTexts {
 public:
  Result<std::string, ToolFailure> read_skill_text(const WorkspaceSkill&, std::string_view) override {
    return fail(ToolFailure{"not_found", "the skill's files can't be read here", 404});
  }
};

ToolOutcome run_quote(ToolContext& context, const bj::value& input) {
  const auto* object = input.if_object();
  const auto* id = object ? object->if_contains("message_id") : nullptr;
  if (!id || !id->is_string()) return tool_error_result("invalid_input", "message_id is required");
  const std::string message_id(id->get_string());
  ConversationReader* conversation = context.tools.conversation.get();
  if (!conversation) return tool_error_result("not_found", "this conversation is gone");
  auto exists = conversation->conversation_exists();
  if (!exists) return tool_error_from_api_error(exists.error().code, exists.error().message);
  if (!*exists) return tool_error_result("not_found", "this conversation is gone");
  auto rows = conversation->list_messages();
  if (!rows || !is_quotable(*rows, message_id)) {
    return tool_error_result(
        "not_quotable",
        fmt::format("{}: use the id of a message of this conversation that wasn't deleted", message_id));
  }
  return tool_result_from_value(bj::object{{"quote", message_id}}, false, "Quoted a message");
}

}  // namespace

bool is_quotable(const std::vector<store::StoredMessage>& rows, std::string_view message_id) {
  for (const auto& row : rows) {
    if (row.id != message_id) continue;
    auto message = json::parse(row.chat_json);
    if (!message || !message->is_object()) return false;
    const auto& o = message->get_object();
    const auto* deleted = o.if_contains("deleted_at");
    return !deleted || deleted->is_null();
  }
  return false;
}

ToolDispatchResult dispatch_tool_call(ToolContext& context, const ToolUse& call) {
  const auto started = std::chrono::steady_clock::now();
  const bj::value shown_input =
      call.invalid_json ? bj::value(bj::object{{"INVALID_JSON", *call.invalid_json}}) : call.input;
  context.events.send(AgentToolCall{call.id, call.name, shown_input});
  bool ends_turn = false;
  TurnTools& tools = context.tools;

  const AppToolEntry* app_tool = tools.sandbox_context ? find_app_tool(tools.app_tools.offered, call.name) : nullptr;
  bj::array sources;
  ToolOutcome outcome;
  if (call.invalid_json) {
    outcome.content = write_sorted(bj::object{{"INVALID_JSON", *call.invalid_json}});
    outcome.summary = "The tool input was not valid JSON";
    outcome.is_error = true;
  } else if (tools.sandbox_context && tools.app_caller && app_tool) {
    outcome = tools.app_caller->call_app_tool(*app_tool, call.input);
  } else if (is_ask_tool(call.name)) {
    if (tools.asks) {
      AskToolResult result = tools.asks->run_ask_tool(call.name, call.input);
      outcome = std::move(result.outcome);
      ends_turn = result.waiting_ask_id.has_value();
    } else {
      outcome = unknown_tool(call.name);
    }
  } else if (call.name == "quote_message") {
    outcome = run_quote(context, call.input);
  } else if (is_help_tool(call.name)) {
    outcome = tools.help ? run_help_tool(*tools.help, call.name, call.input) : unknown_tool(call.name);
  } else if (is_web_tool(call.name)) {
    if (tools.web) {
      WebToolResult result = run_web_tool(*tools.web, call.name, call.input, context.cancel);
      outcome = std::move(result.outcome);
      sources = std::move(result.sources);
    } else {
      outcome = unknown_tool(call.name);
    }
  } else if (call.name == "read_skill") {
    static NoSkillTexts no_texts;
    outcome = run_read_skill(context.skills, tools.skill_texts ? *tools.skill_texts : no_texts, call.input);
  } else if (is_record_tool(call.name)) {
    outcome = tools.records->run_record_tool(call.name, call.input);
  } else if (is_sandbox_tool(call.name) && tools.sandbox_context && tools.sandbox) {
    outcome = tools.sandbox->run_sandbox_tool(call.name, call.input);
  } else {
    outcome = tools.files->run_file_tool(call.name, call.input);
  }

  if (tools.web && !outcome.is_error && returns_addresses(call.name))
    collect_addresses(*tools.web->known_addresses, outcome.content);

  context.events.send(AgentToolResult{call.id, !outcome.is_error, outcome.summary, outcome.invalidates, outcome.files,
                                      outcome.view, sources});

  const auto duration_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  bj::object part{{"type", "tool_call"},
                  {"id", call.id},
                  {"name", call.name},
                  {"input", shown_input},
                  {"status", outcome.is_error ? "error" : "ok"},
                  {"summary", outcome.summary}};
  if (!outcome.files.empty()) part["files"] = outcome.files;
  if (outcome.view) part["view"] = *outcome.view;
  if (!sources.empty()) part["sources"] = sources;
  part["duration_ms"] = static_cast<std::uint64_t>(std::max<std::int64_t>(duration_ms, 0));
  context.reply_parts.push_back(std::move(part));

  bj::object block{{"type", "tool_result"}, {"tool_use_id", call.id}};
  if (outcome.blocks.empty()) {
    block["content"] = outcome.content;
  } else {
    bj::array content{bj::object{{"type", "text"}, {"text", outcome.content}}};
    for (auto& extra : outcome.blocks) content.push_back(std::move(extra));
    block["content"] = std::move(content);
  }
  if (outcome.is_error) block["is_error"] = true;
  return ToolDispatchResult{std::move(block), ends_turn};
}

}  // namespace ruk::agent
