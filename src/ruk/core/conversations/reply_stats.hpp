// Reply summaries: every conversation reads as a thread whose first message opens it and whose
// later messages by people and agents are replies. The summary kept in the conversation record is
// advanced by one message per append and recounted from the stored messages when it can't be.
// Also the feed readers of a thread's opening message and latest replies. Safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ruk/core/conversations/chat_message.hpp"
#include "ruk/core/conversations/conversation_error.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/stored_message.hpp"

namespace ruk::conversations {

struct ConversationServices;
using store::ReplyStats;
using store::StoredMessage;

// At most this many authors are kept, latest first.
inline constexpr std::size_t kRecentAuthorsKept = 16;

// A summary that has seen nothing (through_seq -1).
[[nodiscard]] ReplyStats empty_reply_stats();

// Adds one message at `seq`: system messages only move through_seq; the first other message opens
// the thread uncounted; deleted messages count for nothing; a reply raises count and, unless it is
// older than the latest, sets last_at and last_by.
void add_reply_to_stats(ReplyStats& stats, const ChatMessage& message, std::int64_t seq);

// The summary after a message at `seq`, or none when it can't be advanced (a gap, a summary without
// recent_authors, or no summary and a seq other than 0) and must be recounted. A seq already seen
// leaves the summary as it is.
[[nodiscard]] std::optional<ReplyStats> apply_reply_increment(const std::optional<ReplyStats>& current,
                                                              std::int64_t seq, const ChatMessage& message);

// A stored row's message with its missing author fields filled from the conversation; none when
// the row doesn't read.
[[nodiscard]] std::optional<ChatMessage> parse_stored_chat_message(std::string_view chat_json,
                                                                   const store::ConversationRecord& conversation);

// The summary of the rows, in seq order; unreadable rows only move through_seq.
[[nodiscard]] ReplyStats reply_stats_from_rows(const store::ConversationRecord& conversation,
                                               std::vector<StoredMessage> rows);

[[nodiscard]] ConversationResult<ReplyStats> recompute_reply_stats(const ConversationServices& services,
                                                                   const store::ConversationRecord& conversation);
// The summary to store after the message at `seq` was appended (already stored).
[[nodiscard]] ConversationResult<ReplyStats> update_reply_stats_after_append(
    const ConversationServices& services, const store::ConversationRecord& conversation,
    const std::optional<ReplyStats>& current, const ChatMessage& message, std::int64_t seq);
// Recounts and stores the summary.
[[nodiscard]] ConversationResult<ReplyStats> refresh_reply_stats(const ConversationServices& services,
                                                                 const store::ConversationRecord& conversation);

// The thread's opening message, from its first 20 rows; none when deleted, missing or unreadable.
[[nodiscard]] std::optional<ChatMessage> load_thread_opening_message(const ConversationServices& services,
                                                                     const store::ConversationRecord& conversation);
// Up to 3 latest replies, oldest first, from the latest 12 rows; none without a summary or on a
// store failure.
[[nodiscard]] std::optional<std::vector<ChatMessage>> load_latest_replies(
    const ConversationServices& services, const store::ConversationRecord& conversation);

}  // namespace ruk::conversations
