// The two JSON forms of a chat message and their one strict reader. The storage form is compact
// text, keys in declaration order, nothing absent or empty written (what `chat_json` holds, what
// run streams embed). The API form is a JSON value for clients: the same fields with keys sorted
// by their bytes, and the two keys that hold an internal word written twice (`space_id` beside a
// file's `workspace_id`, `source_space_id` beside a page's `source_workspace_id`).
// `parse_chat_message` reads both forms. Pure functions; safe from any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"
#include "ruk/core/conversations/chat_message.hpp"

namespace ruk::conversations {

// Why a stored or sent message could not be read; the whole message is unreadable. The text is
// for logs, never for people.
struct ChatReadError {
  std::string message;
  friend bool operator==(const ChatReadError&, const ChatReadError&) = default;
};

// The storage form, appended to `out`. Writing the same message twice gives the same bytes.
void serialize_chat_message(std::string& out, const ChatMessage& message);
[[nodiscard]] std::string serialize_chat_message(const ChatMessage& message);

// A lone tool view in the storage form (the `view` a run stream sends on its own).
[[nodiscard]] std::string serialize_tool_view(const ToolView& view);

// The API form.
[[nodiscard]] boost::json::value chat_message_to_value(const ChatMessage& message);
[[nodiscard]] boost::json::value tool_view_to_value(const ToolView& view);
[[nodiscard]] boost::json::value message_quote_to_value(const MessageQuote& quote);
[[nodiscard]] boost::json::value chat_attachment_to_value(const ChatAttachment& attachment);

// Reads either form: one JSON object, unknown keys skipped wherever they stand (also repeated),
// a known key given twice refused, required fields named when missing, enumeration words exact.
[[nodiscard]] Result<ChatMessage, ChatReadError> parse_chat_message(std::string_view text);

// The text of every text part in order, joined with one line break; tool calls are skipped.
[[nodiscard]] std::string join_text_blocks(std::span<const ChatPart> parts);

}  // namespace ruk::conversations
