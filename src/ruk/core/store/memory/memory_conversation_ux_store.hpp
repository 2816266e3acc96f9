// The memory store's conversation queues (versioned edits, reordering, start marks, pause
// reasons), forks, feedback and conversation deletion. Safe from any thread (the store's mutex).
#pragma once

#include <memory>

#include "ruk/core/store/conversation_ux_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"

namespace ruk::store::memory {

struct ConversationState;
struct ConversationUxState;

class MemoryConversationUxStore final : public ConversationUxStore {
 public:
  explicit MemoryConversationUxStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<QueueSnapshot> list_queued_messages(const std::string& organisation_id,
                                                 const std::string& conversation_id) override;
  StoreResult<void> enqueue_message(const QueuedMessageRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<QueueWriteOutcome> update_queued_message(const QueuedMessageRecord& record, std::int64_t expected_version,
                                                        std::span<const OutboxEvent> events) override;
  StoreResult<QueueWriteOutcome> remove_queued_message(const std::string& organisation_id,
                                                       const std::string& conversation_id,
                                                       const std::string& message_id,
                                                       std::span<const OutboxEvent> events) override;
  StoreResult<QueueWriteOutcome> reorder_queue(const std::string& organisation_id,
                                                         const std::string& conversation_id,
                                                         std::span<const QueueOrderEntry> order,
                                                         std::span<const OutboxEvent> events) override;
  StoreResult<QueueWriteOutcome> mark_queued_message_started(const QueuedMessageRecord& record,
                                                             const std::string& run_id,
                                                             std::span<const OutboxEvent> events) override;
  StoreResult<void> set_queue_paused(const std::string& organisation_id, const std::string& conversation_id,
                                     const std::optional<QueuePauseReason>& reason,
                                     std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<ForkRecord>> list_forks(const std::string& organisation_id,
                                                  const std::string& conversation_id) override;
  StoreResult<void> apply_branch_change(const std::string& organisation_id, const std::string& conversation_id,
                              const BranchChange& change, std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<FeedbackRecord>> list_user_feedback(const std::string& organisation_id,
                                                              const std::string& conversation_id,
                                                              const std::string& user_id) override;
  StoreResult<void> put_feedback(const std::string& organisation_id, const std::string& conversation_id,
                                 const FeedbackRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<void> delete_feedback(const std::string& organisation_id, const std::string& conversation_id,
                                    const std::string& message_id, const std::string& user_id,
                                    std::span<const OutboxEvent> events) override;
  StoreResult<void> put_conversation_record(const ConversationRecord& record,
                                            std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<ConversationSummary>> list_workspace_conversations_of_user(
      const std::string& organisation_id, const std::string& workspace_id, const std::string& user_id) override;
  // With the delete fault armed: drops that many messages from the front, keeps the rest, fails.
  StoreResult<void> delete_conversation(const ConversationRecord& conversation,
                                        std::span<const OutboxEvent> events) override;

 private:
  Area<ConversationUxState> state_;
  Area<ConversationState> conversations_;  // its messages and records, read and removed with it
};

}  // namespace ruk::store::memory
