// Reading one model call's stream: the model's message rebuilt block by block, the reply people see
// fed as it grows (text parts, thinking entries and the "text_delta" and "thinking" run events),
// and at the end the message's content, its tool calls and its stop reason, or the turn's error.
// Runs on the turn's task; the reply lists are the turn's, lent for the call.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"
#include "ruk/core/agent/model_error.hpp"
#include "ruk/core/agent/provider_event_stream.hpp"
#include "ruk/core/agent/run_events.hpp"
#include "ruk/core/agent/tool_dispatch.hpp"

namespace ruk::agent {

// Why a turn failed after its start: the text people see and the machine code.
struct TurnError {
  std::string message;
  std::string code;
  friend bool operator==(const TurnError&, const TurnError&) = default;
};

// "The run was stopped." with "cancelled".
[[nodiscard]] TurnError cancelled_error();
// The provider's error as the turn's: its code, its text (redacted for the fatal codes unless the
// client already built a detailed, redacted one).
[[nodiscard]] TurnError turn_error_from_provider_error(const ModelError& error);

struct IterationSuccess {
  boost::json::array content;
  std::vector<ToolUse> tool_calls;
  std::optional<std::string> stop_reason;
};
using IterationOutcome = Result<IterationSuccess, TurnError>;

// Appends streamed text to the reply: to its last text part, unless a thinking entry was recorded
// at the current end of the parts.
void append_reply_text(boost::json::array& reply_parts, const boost::json::array& reply_thinking, std::string_view text);

// The tool calls of a message's content; an input {"INVALID_JSON": text} is the unparsable text.
[[nodiscard]] std::vector<ToolUse> tool_calls_of_message(const boost::json::array& content);

[[nodiscard]] IterationOutcome read_reply_stream(ProviderEventStream& stream, std::stop_token cancel,
                                                 boost::json::array& reply_parts, boost::json::array& reply_thinking,
                                                 const RunEvents& events);

}  // namespace ruk::agent
