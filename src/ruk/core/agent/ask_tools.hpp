// The ask tools as the model sees them (ask_person, request_approval, post_result), the readers of
// their inputs, the tool error made from an API error of the asks domain, and the seam to the ask
// executor that runs the calls. Definitions are built once per process; readers are pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"
#include "ruk/core/agent/tool_outcome.hpp"

namespace ruk::agent {

inline constexpr std::array<std::string_view, 3> kAskToolNames = {"ask_person", "request_approval", "post_result"};
[[nodiscard]] bool is_ask_tool(std::string_view name);

[[nodiscard]] const boost::json::array& ask_tool_definitions();

struct AskPersonInput {
  std::string person;
  std::string question;
  std::optional<std::vector<std::string>> options;
  bool wait = false;
  std::optional<std::uint32_t> expires_in_hours;
  std::optional<bool> fail_on_expiry;
};

struct RequestApprovalInput {
  std::optional<std::string> change_set_id;
  std::optional<std::string> app_id;
  std::optional<std::string> flow;
  std::string summary;
  bool wait = false;
};

struct PostResultInput {
  std::optional<std::string> conversation_id;
  std::optional<std::string> channel_id;
  std::string text;
  std::optional<std::vector<std::string>> file_ids;
};

// The record, or the "invalid_input" outcome "Invalid tool input: {error}".
[[nodiscard]] Result<AskPersonInput, ToolOutcome> read_ask_person_input(const boost::json::value& input);
[[nodiscard]] Result<RequestApprovalInput, ToolOutcome> read_request_approval_input(const boost::json::value& input);
[[nodiscard]] Result<PostResultInput, ToolOutcome> read_post_result_input(const boost::json::value& input);

// content {"error":{"code","message","status"}}, summary the message.
[[nodiscard]] ToolOutcome ask_error_result(std::string_view code, std::string_view message, std::uint16_t status);

struct AskToolResult {
  ToolOutcome outcome;
  std::optional<std::string> waiting_ask_id;  // the ask the turn now waits for
};

// The asks domain's executor of the three tools, bound to one turn's ask context.
class AskToolRunner {
 public:
  virtual ~AskToolRunner() = default;
  [[nodiscard]] virtual AskToolResult run_ask_tool(std::string_view name, const boost::json::value& input) = 0;
};

}  // namespace ruk::agent
