#include "ruk/core/agent/ask_tools.hpp"

#include <algorithm>

namespace ruk::agent {

namespace bj = boost::json;

namespace {

bj::array build_ask_tools() {
  const bj::object strings{{"type", "array"}, {"items", {{"type", "string"}}}};
  bj::array tools;
  tools.push_back(tool_definition(
      "ask_person",
      "Ask a member of this space a question for the person you act for. It goes into this conversation when they "
      "can read it; otherwise the person you act for confirms it first and it opens a new conversation with them, "
      "you and the person asked. Ask only when you can't go on without a person's answer.",
      bj::object{
          {"person", typed_schema("string", "The person's participant key, user:<id>, as the conversation or a mention "
                                            "names them.")},
          {"question", typed_schema("string", "One clear question, 1-2000 characters, that makes sense without this "
                                              "conversation's history.")},
          {"options", nullable_schema(strings, "Up to 6 short answers to choose from; null for a free-text answer.")},
          {"wait", typed_schema("boolean", "true ends this turn until the answer arrives; you then continue with it.")},
          {"expires_in_hours", nullable_schema(bj::object{{"type", "integer"}}, "Hours until the ask expires; null for 72.")},
          {"fail_on_expiry", nullable_schema(bj::object{{"type", "boolean"}},
                                             "true stops instead of continuing without an answer when it expires.")},
      }));
  tools.push_back(tool_definition(
      "request_approval",
      "Bring changes that wait for confirmation (deletes, overwrites of someone else's newer version) to the person "
      "who may confirm them, ask for one of this space's own apps (a *.ruk-app.toml manifest and its files) you wrote "
      "or edited to be approved, so it can run, or ask for a flow file you wrote or edited to be activated. You can "
      "never confirm, approve or activate them yourself.",
      bj::object{
          {"change_set_id", nullable_schema(string_schema(), "The pending change set; null for this conversation's "
                                                             "latest. Ignored with app_id or flow.")},
          {"app_id", nullable_schema(string_schema(),
                                     "One of this space's own apps whose current files a person approves; null otherwise.")},
          {"flow", nullable_schema(string_schema(),
                                   "A flow file of this space, by its space path as index.tsv lists it (not its "
                                   "/workspace path) or its file id, whose saved version a person activates; it must "
                                   "pass check_file. Null otherwise.")},
          {"summary", typed_schema("string", "What the changes do and why, 1-2000 characters.")},
          {"wait", typed_schema("boolean", "true ends this turn until they decide; you then continue with the decision.")},
      }));
  tools.push_back(tool_definition(
      "post_result",
      "Report a result into another conversation of this space, or as a new thread in one of its channels. When its "
      "readers can't all read this conversation, the person you act for confirms the exact post first.",
      bj::object{
          {"conversation_id",
           nullable_schema(string_schema(), "The conversation to post into; null when posting into a channel.")},
          {"channel_id",
           nullable_schema(string_schema(), "The channel to start a thread in; null when posting into a conversation.")},
          {"text", typed_schema("string", "The result, 1-8000 characters of Markdown.")},
          {"file_ids", nullable_schema(strings, "Up to 10 space files to link.")},
      }));
  return tools;
}

template <class T>
Result<T, ToolOutcome> input_failure(Result<T, std::string> read) {
  if (!read) return std::unexpected(tool_input_error(read.error()));
  return std::move(*read);
}

Result<AskPersonInput, std::string> read_ask_person(const bj::value& value) {
  const bj::object input = RUK_TRY(
      tool_input_fields(value, {"person", "question", "options", "wait", "expires_in_hours", "fail_on_expiry"}));
  AskPersonInput read;
  read.person = RUK_TRY(input_string(input, "person"));
  read.question = RUK_TRY(input_string(input, "question"));
  read.options = RUK_TRY(input_optional_strings(input, "options"));
  read.wait = RUK_TRY(input_bool(input, "wait"));
  if (auto hours = RUK_TRY(input_optional_unsigned(input, "expires_in_hours", UINT32_MAX)))
    read.expires_in_hours = static_cast<std::uint32_t>(*hours);
  read.fail_on_expiry = RUK_TRY(input_optional_bool(input, "fail_on_expiry"));
  return read;
}

Result<RequestApprovalInput, std::string> read_request_approval(const bj::value& value) {
  const bj::object input = RUK_TRY(tool_input_fields(value, {"change_set_id", "app_id", "flow", "summary", "wait"}));
  RequestApprovalInput read;
  read.change_set_id = RUK_TRY(input_optional_string(input, "change_set_id"));
  read.app_id = RUK_TRY(input_optional_string(input, "app_id"));
  read.flow = RUK_TRY(input_optional_string(input, "flow"));
  read.summary = RUK_TRY(input_string(input, "summary"));
  read.wait = RUK_TRY(input_bool(input, "wait"));
  return read;
}

Result<PostResultInput, std::string> read_post_result(const bj::value& value) {
  const bj::object input = RUK_TRY(tool_input_fields(value, {"conversation_id", "channel_id", "text", "file_ids"}));
  PostResultInput read;
  read.conversation_id = RUK_TRY(input_optional_string(input, "conversation_id"));
  read.channel_id = RUK_TRY(input_optional_string(input, "channel_id"));
  read.text = RUK_TRY(input_string(input, "text"));
  read.file_ids = RUK_TRY(input_optional_strings(input, "file_ids"));
  return read;
}

}  // namespace

bool is_ask_tool(std::string_view name) {
  return std::find(kAskToolNames.begin(), kAskToolNames.end(), name) != kAskToolNames.end();
}

const bj::array& ask_tool_definitions() {
  static const bj::array tools = build_ask_tools();
  return tools;
}

Result<AskPersonInput, ToolOutcome> read_ask_person_input(const bj::value& input) {
  return input_failure(read_ask_person(input));
}
Result<RequestApprovalInput, ToolOutcome> read_request_approval_input(const bj::value& input) {
  return input_failure(read_request_approval(input));
}
Result<PostResultInput, ToolOutcome> read_post_result_input(const bj::value& input) {
  return input_failure(read_post_result(input));
}

ToolOutcome ask_error_result(std::string_view code, std::string_view message, std::uint16_t status) {
  return tool_result_from_value(bj::object{{"error", {{"code", code}, {"message", message}, {"status", status}}}}, true,
                                std::string(message));
}

}  // namespace ruk::agent
