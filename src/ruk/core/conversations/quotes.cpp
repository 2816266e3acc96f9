#include "ruk/core/conversations/quotes.hpp"

#include <algorithm>

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/conversations/chat_codec.hpp"
#include "ruk/core/conversations/conversation_neighbours.hpp"
#include "ruk/core/conversations/conversation_services.hpp"
#include "ruk/core/conversations/message_append.hpp"
#include "ruk/core/conversations/reply_stats.hpp"
#include "ruk/core/store/conversation_store.hpp"

namespace ruk::conversations {

ConversationError not_quotable_error() {
  return ConversationError::validation("quote.message_id", "not_quotable",
                                       "quote must name a message of this conversation that is still in it");
}

ConversationResult<std::optional<ChatMessage>> validate_quote(std::span<const store::StoredMessage> rows,
                                                              const store::ConversationRecord& conversation,
                                                              const std::optional<QuoteInput>& quote,
                                                              const std::optional<std::string>& carrying_id) {
  if (!quote) return std::optional<ChatMessage>{};
  const std::string id(trim_unicode_whitespace(quote->message_id));
  if (id.empty()) return fail(not_quotable_error());
  const auto quoted = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.id == id; });
  if (quoted == rows.end()) return fail(not_quotable_error());
  if (carrying_id) {
    if (id == *carrying_id) return fail(not_quotable_error());
    if (std::any_of(rows.begin(), quoted, [&](const auto& row) { return row.id == *carrying_id; })) {
      return fail(not_quotable_error());
    }
  }
  auto message = parse_stored_chat_message(quoted->chat_json, conversation);
  if (!message || message->role == ChatRole::kSystem || message->is_deleted()) return fail(not_quotable_error());
  return message;
}

ConversationResult<std::optional<ChatMessage>> validate_quote_input(const ConversationServices& services,
                                                                    const store::ConversationRecord& conversation,
                                                                    const std::optional<QuoteInput>& quote,
                                                                    const std::optional<std::string>& carrying_id) {
  if (!quote) return std::optional<ChatMessage>{};
  auto rows = RUK_TRY(from_store(
      services.stores.conversation_store->list_messages(conversation.organisation_id, conversation.id)));
  return validate_quote(rows, conversation, quote, carrying_id);
}

MessageQuote quote_from_message(const std::string& quoted_id, const std::optional<ChatMessage>& quoted,
                                const std::string& excerpt) {
  MessageQuote quote;
  quote.message_id = quoted_id;
  if (!quoted || quoted->role == ChatRole::kSystem || quoted->is_deleted()) {
    quote.deleted = true;
    return quote;
  }
  quote.author = quoted->author;
  quote.author_name = quoted->author_name;
  quote.created_at = quoted->created_at;
  quote.excerpt = excerpt;
  return quote;
}

ConversationResult<MessageQuote> build_message_quote(const ConversationServices& services,
                                                     const std::string& quoted_id,
                                                     const std::optional<ChatMessage>& quoted,
                                                     const store::ConversationRecord& conversation) {
  if (!quoted || quoted->role == ChatRole::kSystem || quoted->is_deleted()) {
    return quote_from_message(quoted_id, std::nullopt, {});
  }
  const std::string text = join_text_blocks(quoted->parts);
  auto names = RUK_TRY(services.neighbours->resolve_mention_names(services, conversation, text));
  const std::string excerpt =
      services.neighbours->message_preview_text(text, quoted->file_links, names, kQuoteExcerptCharacters);
  return quote_from_message(quoted_id, quoted, excerpt);
}

ConversationResult<void> attach_message_quote(const ConversationServices& services,
                                              const std::string& organisation_id, const std::string& conversation_id,
                                              ChatMessage& message) {
  if (!message.quote) return {};
  auto conversation =
      RUK_TRY(from_store(services.stores.conversation_store->get_conversation(organisation_id, conversation_id)));
  if (!conversation) return {};
  const std::string quoted_id = message.quote->message_id;
  auto row = RUK_TRY(find_conversation_entry_by_id(services, organisation_id, conversation_id, quoted_id));
  std::optional<ChatMessage> quoted;
  if (row) quoted = parse_stored_chat_message(row->chat_json, *conversation);
  message.quote = RUK_TRY(build_message_quote(services, quoted_id, quoted, *conversation));
  return {};
}

}  // namespace ruk::conversations
