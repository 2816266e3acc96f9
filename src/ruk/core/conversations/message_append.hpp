// Appending a message to a conversation: messages form a gap-free sequence of positions (seq 0,
// 1, 2, ...) that several writers race for. A writer takes the next position optimistically and,
// when another message took it first, waits with a growing back-off and tries the position after
// the last stored row; after 20 retries it answers 409 "chat_busy". Once stored, the record step
// brings the conversation record (count, times, reply summary, creator) and the people indexes up
// to date. Safe from any thread; no lock is held across a wait.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>

#include <boost/json/value.hpp>

#include "ruk/core/conversations/chat_message.hpp"
#include "ruk/core/conversations/conversation_error.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/stored_message.hpp"

namespace ruk::conversations {

struct ConversationServices;

// Retries after a lost position before "chat_busy": 21 attempts in all.
inline constexpr int kMaxAppendRetries = 20;

// The wait before the nth retry (n from 1), without its jitter: min(20 × 2^n, 2000) ms.
[[nodiscard]] std::chrono::milliseconds append_retry_wait(int retry);

// Stores `message` (its unset author fields filled from the record) with the provider messages
// that stand for it, then runs the record step. A message whose id is already stored is not
// stored again: the record step runs for the stored row, so a retried call is harmless.
// `record` leaves the call with what the record step computed, even when a later step failed.
[[nodiscard]] ConversationResult<void> append_conversation_message(const ConversationServices& services,
                                                                   store::ConversationRecord& record,
                                                                   const ChatMessage& message,
                                                                   std::span<const boost::json::value> provider_content);

// The stored row of the message id, the first in seq order; rows are not read.
[[nodiscard]] ConversationResult<std::optional<store::StoredMessage>> find_conversation_entry_by_id(
    const ConversationServices& services, const std::string& organisation_id, const std::string& conversation_id,
    const std::string& message_id);

// Takes into `record` what other writers may have changed in the freshly read `stored` record.
void merge_stored_conversation(store::ConversationRecord& record, const store::ConversationRecord& stored);

// The "conversation.message_posted" event of a message.
[[nodiscard]] store::OutboxEvent message_posted_event(const store::ConversationRecord& conversation,
                                                      const ChatMessage& message);

}  // namespace ruk::conversations
