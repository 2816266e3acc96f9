// The SQLite store's conversations, their message logs (unique positions) and their single run
// claim. Safe from any thread: each operation runs under the database's one lock, every write in
// one transaction.
#pragma once

#include <memory>
#include <utility>

#include "ruk/core/store/conversation_store.hpp"

namespace ruk::store::sqlite {

class SqliteDatabase;

class SqliteConversationStore final : public ConversationStore {
 public:
  explicit SqliteConversationStore(std::shared_ptr<SqliteDatabase> db) : db_(std::move(db)) {}

  StoreResult<void> put_conversation(const ConversationRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<ConversationRecord>> get_conversation(const std::string& organisation_id,
                                                                  const std::string& conversation_id) override;
  StoreResult<Page<ConversationRecord>> list_user_conversations(const std::string& organisation_id,
                                                                const std::string& workspace_id,
                                                                const std::string& user_id,
                                                                const PageRequest& page) override;
  StoreResult<std::vector<ConversationRecord>> list_conversations_of_user(const std::string& organisation_id,
                                                                          const std::string& user_id) override;
  StoreResult<void> insert_conversation(const ConversationRecord& record) override;
  StoreResult<void> set_reply_state(const std::string& organisation_id, const std::string& conversation_id,
                                    const ReplyStats& stats) override;
  StoreResult<bool> clear_conversation_agent(const std::string& organisation_id, const std::string& conversation_id,
                                             const std::string& agent_id) override;
  StoreResult<void> append_message(const std::string& organisation_id, const std::string& conversation_id,
                                   const StoredMessage& message) override;
  StoreResult<std::optional<StoredMessage>> get_last_message(const std::string& organisation_id,
                                                             const std::string& conversation_id) override;
  StoreResult<std::vector<StoredMessage>> list_messages(const std::string& organisation_id,
                                                        const std::string& conversation_id) override;
  StoreResult<std::optional<StoredMessage>> get_message(const std::string& organisation_id,
                                                        const std::string& conversation_id, std::int64_t seq) override;
  StoreResult<std::optional<StoredMessage>> find_message(const std::string& organisation_id,
                                                         const std::string& conversation_id,
                                                         const std::string& message_id) override;
  StoreResult<std::vector<StoredMessage>> list_latest_messages(const std::string& organisation_id,
                                                               const std::string& conversation_id,
                                                               std::uint32_t limit) override;
  StoreResult<std::vector<StoredMessage>> list_first_messages(const std::string& organisation_id,
                                                              const std::string& conversation_id,
                                                              std::uint32_t limit) override;
  StoreResult<std::optional<StoredClaim>> claim_conversation_run(const std::string& organisation_id,
                                                                 const std::string& conversation_id,
                                                                 const StoredClaim& claim) override;
  StoreResult<void> delete_conversation_run(const std::string& organisation_id, const std::string& conversation_id,
                                            const std::string& run_id) override;
  StoreResult<void> release_conversation_claim(const std::string& organisation_id,
                                               const std::string& conversation_id, const StoredClaim& claim) override;
  StoreResult<bool> renew_conversation_run(const std::string& organisation_id, const std::string& conversation_id,
                                           const std::string& run_id) override;

 private:
  std::shared_ptr<SqliteDatabase> db_;
};

}  // namespace ruk::store::sqlite
