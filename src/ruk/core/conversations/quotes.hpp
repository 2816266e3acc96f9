// Quotes: a message may quote an earlier message of the same conversation. The quote input names
// a message id; it is checked before a message is sent, queued or edited, and the stored message
// carries a MessageQuote built from the quoted message at that time. Safe from any thread.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "ruk/core/conversations/chat_message.hpp"
#include "ruk/core/conversations/conversation_error.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/stored_message.hpp"

namespace ruk::conversations {

struct ConversationServices;

// Excerpts of quoted messages have at most this many characters.
inline constexpr std::size_t kQuoteExcerptCharacters = 280;

// A request's `quote`: the id of the message it quotes.
struct QuoteInput {
  std::string message_id;
};

// 422 "validation_failed", field "quote.message_id", reason "not_quotable".
[[nodiscard]] ConversationError not_quotable_error();

// The quoted message, none without input, or not_quotable: the trimmed id must name a stored
// message that reads and is neither a system notice nor deleted, and that comes before the
// carrying message (`carrying_id`) when that one is given and stored.
[[nodiscard]] ConversationResult<std::optional<ChatMessage>> validate_quote(
    std::span<const store::StoredMessage> rows, const store::ConversationRecord& conversation,
    const std::optional<QuoteInput>& quote, const std::optional<std::string>& carrying_id);
// As validate_quote over the conversation's stored messages.
[[nodiscard]] ConversationResult<std::optional<ChatMessage>> validate_quote_input(
    const ConversationServices& services, const store::ConversationRecord& conversation,
    const std::optional<QuoteInput>& quote, const std::optional<std::string>& carrying_id);

// The quote shown for `quoted_id`: the deleted form (only the id and `deleted`) without a usable
// message, else its author, time and excerpt.
[[nodiscard]] MessageQuote quote_from_message(const std::string& quoted_id, const std::optional<ChatMessage>& quoted,
                                              const std::string& excerpt);
// As quote_from_message, with the excerpt made of the quoted text and its mention names as they are now.
[[nodiscard]] ConversationResult<MessageQuote> build_message_quote(const ConversationServices& services,
                                                                   const std::string& quoted_id,
                                                                   const std::optional<ChatMessage>& quoted,
                                                                   const store::ConversationRecord& conversation);
// Replaces the quote input on a message about to be stored by the built quote.
[[nodiscard]] ConversationResult<void> attach_message_quote(const ConversationServices& services,
                                                            const std::string& organisation_id,
                                                            const std::string& conversation_id, ChatMessage& message);

}  // namespace ruk::conversations
