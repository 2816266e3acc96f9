// The SQLite store's state beside a conversation's log: the queue of waiting messages, forks,
// feedback, and whole-conversation writes and deletion. Safe from any thread: each operation runs
// under the database's one lock, every write in one transaction.
#pragma once

#include <memory>
#include <utility>

#include "ruk/core/store/conversation_ux_store.hpp"

namespace ruk::store::sqlite {

class SqliteDatabase;

class SqliteConversationUxStore final : public ConversationUxStore {
 public:
  explicit SqliteConversationUxStore(std::shared_ptr<SqliteDatabase> db) : db_(std::move(db)) {}

  StoreResult<QueueSnapshot> list_queued_messages(const std::string& organisation_id,
                                                  const std::string& conversation_id) override;
  StoreResult<void> enqueue_message(const QueuedMessageRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<QueueWriteOutcome> update_queued_message(const QueuedMessageRecord& record,
                                                       std::int64_t expected_version,
                                                       std::span<const OutboxEvent> events) override;
  StoreResult<QueueWriteOutcome> remove_queued_message(const std::string& organisation_id,
                                                       const std::string& conversation_id,
                                                       const std::string& message_id,
                                                       std::span<const OutboxEvent> events) override;
  StoreResult<QueueWriteOutcome> reorder_queue(const std::string& organisation_id, const std::string& conversation_id,
                                               std::span<const QueueOrderEntry> entries,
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
  StoreResult<void> delete_conversation(const ConversationRecord& record, std::span<const OutboxEvent> events) override;

 private:
  std::shared_ptr<SqliteDatabase> db_;
};

}  // namespace ruk::store::sqlite
