// The state beside a conversation's log: its queue of messages waiting for the agent, its forks,
// the feedback people give, and whole-conversation writes: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/conversation_state.hpp"
#include "ruk/core/store/records/feedback_record.hpp"
#include "ruk/core/store/records/fork_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/queued_message_record.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

// Optimistic refusals are outcomes, not errors; an operation answering one still succeeds.
class ConversationUxStore {
 public:
  virtual ~ConversationUxStore() = default;

  [[nodiscard]] virtual StoreResult<QueueSnapshot> list_queued_messages(const std::string& organisation_id,
                                                                        const std::string& conversation_id) = 0;
  // Replaces a message with the same id and makes it waiting again; nothing is checked.
  [[nodiscard]] virtual StoreResult<void> enqueue_message(const QueuedMessageRecord& record,
                                                          std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<QueueWriteOutcome> update_queued_message(const QueuedMessageRecord& record,
                                                                             std::int64_t expected_version,
                                                                             std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<QueueWriteOutcome> remove_queued_message(const std::string& organisation_id,
                                                                             const std::string& conversation_id,
                                                                             const std::string& message_id,
                                                                             std::span<const OutboxEvent> events) = 0;
  // All entries current: positions 0..n-1 in list order, versions raised by one.
  [[nodiscard]] virtual StoreResult<QueueWriteOutcome> reorder_queue(const std::string& organisation_id,
                                                                     const std::string& conversation_id,
                                                                     std::span<const QueueOrderEntry> entries,
                                                                     std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<QueueWriteOutcome> mark_queued_message_started(
      const QueuedMessageRecord& record, const std::string& run_id, std::span<const OutboxEvent> events) = 0;
  // No reason resumes the queue.
  [[nodiscard]] virtual StoreResult<void> set_queue_paused(const std::string& organisation_id,
                                                           const std::string& conversation_id,
                                                           const std::optional<QueuePauseReason>& reason,
                                                           std::span<const OutboxEvent> events) = 0;
  // By fork_seq, then variant.
  [[nodiscard]] virtual StoreResult<std::vector<ForkRecord>> list_forks(const std::string& organisation_id,
                                                                        const std::string& conversation_id) = 0;
  [[nodiscard]] virtual StoreResult<void> apply_branch_change(const std::string& organisation_id,
                                                              const std::string& conversation_id,
                                                              const BranchChange& change,
                                                              std::span<const OutboxEvent> events) = 0;
  // By message id.
  [[nodiscard]] virtual StoreResult<std::vector<FeedbackRecord>> list_user_feedback(
      const std::string& organisation_id, const std::string& conversation_id, const std::string& user_id) = 0;
  [[nodiscard]] virtual StoreResult<void> put_feedback(const std::string& organisation_id,
                                                       const std::string& conversation_id,
                                                       const FeedbackRecord& record,
                                                       std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_feedback(const std::string& organisation_id,
                                                          const std::string& conversation_id,
                                                          const std::string& message_id, const std::string& user_id,
                                                          std::span<const OutboxEvent> events) = 0;
  // The record after an appended message, with its event. What only appends move forward (the
  // message count, the latest message time, the reply summary) is never taken back by a writer
  // whose record is older than the stored one (`keep_append_progress`, in the same write).
  [[nodiscard]] virtual StoreResult<void> put_conversation_record(const ConversationRecord& record,
                                                                  std::span<const OutboxEvent> events) = 0;
  // Conversations of the space owned by the user, by conversation id.
  [[nodiscard]] virtual StoreResult<std::vector<ConversationSummary>> list_workspace_conversations_of_user(
      const std::string& organisation_id, const std::string& workspace_id, const std::string& user_id) = 0;
  // The conversation with its messages, run claim, queue, pause state, forks and feedback.
  [[nodiscard]] virtual StoreResult<void> delete_conversation(const ConversationRecord& record,
                                                              std::span<const OutboxEvent> events) = 0;
};

// Takes into `incoming` what a racing append stored meanwhile: the larger message count, the later
// latest message time, and the reply summary that has seen further.
inline void keep_append_progress(ConversationRecord& incoming, const ConversationRecord& stored) {
  incoming.message_count = std::max(incoming.message_count, stored.message_count);
  if (stored.last_message_at && (!incoming.last_message_at || *incoming.last_message_at < *stored.last_message_at)) {
    incoming.last_message_at = stored.last_message_at;
  }
  if (stored.reply_stats &&
      (!incoming.reply_stats || incoming.reply_stats->through_seq < stored.reply_stats->through_seq)) {
    incoming.reply_stats = stored.reply_stats;
  }
}

}  // namespace ruk::store
