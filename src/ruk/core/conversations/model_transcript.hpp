// The conversation as the model provider is given it: the provider messages stored with every
// message (`api_json`), joined in an order where each agent reply follows the last message its
// turn read, a person's message headed by its id when asked, and a quoted reply showing the quoted
// message's author, time and text. Reads the stores once; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>

#include "ruk/core/conversations/conversation_error.hpp"
#include "ruk/core/store/records/conversation_record.hpp"

namespace ruk::conversations {

struct ConversationServices;

// A quoted text longer than this many characters is cut.
inline constexpr std::size_t kQuotedTextCharacters = 4000;

struct ModelTranscript {
  std::vector<boost::json::value> messages;  // provider messages: {"role", "content": [blocks]}
  std::optional<std::string> last_message_id;  // of the row emitted last; none without rows
};

[[nodiscard]] ConversationResult<ModelTranscript> build_model_transcript(const ConversationServices& services,
                                                                         const store::ConversationRecord& conversation,
                                                                         bool include_message_ids);

// A display name safe to put into a prompt line: at most 80 characters, angle brackets turned into
// single angle quotation marks, control characters into spaces, white space trimmed.
[[nodiscard]] std::string prompt_safe_name(std::string_view text);

// The (participant id, name) pairs of an author block ("<ruk_author>" ... "</ruk_author>"), in the
// order of their name lines; empty when the text doesn't start with the block.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> read_author_block(std::string_view text);

}  // namespace ruk::conversations
