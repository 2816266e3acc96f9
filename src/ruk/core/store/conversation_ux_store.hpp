// The state beside a conversation's log: queue, forks, feedback: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/feedback_record.hpp"
#include "ruk/core/store/records/fork_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/queued_message_record.hpp"
#include "ruk/core/store/records/stored_message.hpp"
#include "ruk/core/store/store_error.hpp"
#include "ruk/core/store/unsupported.hpp"

namespace ruk::store {

// The answer of a compare-and-change of a queued message; refusals are values, not errors.
enum class QueueWriteOutcome { kApplied, kStale, kMissing };

// The waiting messages of a queue in queue order, and why it is paused (none while it runs).
struct QueueListing {
  std::vector<QueuedMessageRecord> messages;
  std::optional<QueuePauseReason> paused;
};

// One branch switch: messages taken out and put in, forks removed and stored.
struct ForkChange {
  std::vector<std::int64_t> removed_seqs;
  std::vector<StoredMessage> messages;  // each replaces the message with the same seq
  std::vector<std::pair<std::int64_t, std::int32_t>> removed_forks;  // (fork_seq, variant)
  std::vector<ForkRecord> forks;
};

struct ConversationSummary {
  std::string id;
  std::string title;
  bool pinned = false;
  friend bool operator==(const ConversationSummary&, const ConversationSummary&) = default;
};

class ConversationUxStore {
 public:
  virtual ~ConversationUxStore() = default;

  // Waiting messages by position, then id; started messages are left out.
  [[nodiscard]] virtual StoreResult<QueueListing> list_queued_messages(const std::string& /*organisation_id*/,
                                                                       const std::string& /*conversation_id*/) {
    return fail(unsupported_operation("list_queued_messages"));
  }
  // Stores the message waiting (a started one waits again); the events always.
  [[nodiscard]] virtual StoreResult<void> enqueue_message(const QueuedMessageRecord& /*record*/,
                                                          std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("enqueue_message"));
  }
  // Only on the version the caller read; the record is stored as given.
  [[nodiscard]] virtual StoreResult<QueueWriteOutcome> replace_queued_message(const QueuedMessageRecord& /*record*/,
                                                                              std::int64_t /*expected_version*/,
                                                                              std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("replace_queued_message"));
  }
  [[nodiscard]] virtual StoreResult<QueueWriteOutcome> remove_queued_message(const std::string& /*organisation_id*/,
                                                                             const std::string& /*conversation_id*/,
                                                                             const std::string& /*message_id*/,
                                                                             std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("remove_queued_message"));
  }
  // All or nothing: each named message gets its index as position and its version raised by 1.
  [[nodiscard]] virtual StoreResult<QueueWriteOutcome> reorder_queued_messages(
      const std::string& /*organisation_id*/, const std::string& /*conversation_id*/,
      std::span<const std::pair<std::string, std::int64_t>> /*order*/, std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("reorder_queued_messages"));
  }
  // Applied also for a repeated start by the same run (then without events).
  [[nodiscard]] virtual StoreResult<QueueWriteOutcome> mark_queued_message_started(
      const QueuedMessageRecord& /*record*/, const std::string& /*run_id*/, std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("mark_queued_message_started"));
  }
  // None resumes; the events always.
  [[nodiscard]] virtual StoreResult<void> set_queue_paused(const std::string& /*organisation_id*/,
                                                           const std::string& /*conversation_id*/,
                                                           const std::optional<QueuePauseReason>& /*reason*/,
                                                           std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("set_queue_paused"));
  }
  // By fork_seq, then variant.
  [[nodiscard]] virtual StoreResult<std::vector<ForkRecord>> list_forks(const std::string& /*organisation_id*/,
                                                                        const std::string& /*conversation_id*/) {
    return fail(unsupported_operation("list_forks"));
  }
  // Applies a branch switch to the messages and forks in one step.
  [[nodiscard]] virtual StoreResult<void> save_fork(const std::string& /*organisation_id*/,
                                                    const std::string& /*conversation_id*/,
                                                    const ForkChange& /*change*/,
                                                    std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("save_fork"));
  }
  // By message id.
  [[nodiscard]] virtual StoreResult<std::vector<FeedbackRecord>> list_user_feedback(
      const std::string& /*organisation_id*/, const std::string& /*conversation_id*/, const std::string& /*user_id*/) {
    return fail(unsupported_operation("list_user_feedback"));
  }
  [[nodiscard]] virtual StoreResult<void> put_feedback(const std::string& /*organisation_id*/,
                                                       const std::string& /*conversation_id*/,
                                                       const FeedbackRecord& /*record*/,
                                                       std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("put_feedback"));
  }
  [[nodiscard]] virtual StoreResult<void> delete_feedback(const std::string& /*organisation_id*/,
                                                          const std::string& /*conversation_id*/,
                                                          const std::string& /*message_id*/,
                                                          const std::string& /*user_id*/,
                                                          std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("delete_feedback"));
  }
  [[nodiscard]] virtual StoreResult<void> put_conversation_record(const ConversationRecord& /*record*/,
                                                                  std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("put_conversation_record"));
  }
  // The user's conversations in the space, by id.
  [[nodiscard]] virtual StoreResult<std::vector<ConversationSummary>> list_workspace_conversations_of_user(
      const std::string& /*organisation_id*/, const std::string& /*workspace_id*/, const std::string& /*user_id*/) {
    return fail(unsupported_operation("list_workspace_conversations_of_user"));
  }
  // The record, messages, run claim, queue, pause reason, forks and feedback, in one step.
  [[nodiscard]] virtual StoreResult<void> delete_conversation(const ConversationRecord& /*conversation*/,
                                                              std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("delete_conversation"));
  }
};

}  // namespace ruk::store
