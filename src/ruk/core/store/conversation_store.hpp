// Conversations, their message logs and their single run claim: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/core/store/page.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/stored_claim.hpp"
#include "ruk/core/store/records/stored_message.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

class ConversationStore {
 public:
  virtual ~ConversationStore() = default;

  [[nodiscard]] virtual StoreResult<void> put_conversation(const ConversationRecord& record,
                                                           std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<ConversationRecord>> get_conversation(
      const std::string& organisation_id, const std::string& conversation_id) = 0;
  // Highest id first; the position key is a conversation id.
  [[nodiscard]] virtual StoreResult<Page<ConversationRecord>> list_user_conversations(
      const std::string& organisation_id, const std::string& workspace_id, const std::string& user_id,
      const PageRequest& page) = 0;
  // Every conversation of the user in any space or none, lowest id first.
  [[nodiscard]] virtual StoreResult<std::vector<ConversationRecord>> list_conversations_of_user(
      const std::string& organisation_id, const std::string& user_id) = 0;
  [[nodiscard]] virtual StoreResult<void> insert_conversation(const ConversationRecord& record) = 0;
  // Replaces reply_stats only; a missing conversation is no error.
  [[nodiscard]] virtual StoreResult<void> set_reply_state(const std::string& organisation_id,
                                                          const std::string& conversation_id,
                                                          const ReplyStats& stats) = 0;
  // True only when the stored agent_id equalled `agent_id` and was removed.
  [[nodiscard]] virtual StoreResult<bool> clear_conversation_agent(const std::string& organisation_id,
                                                                   const std::string& conversation_id,
                                                                   const std::string& agent_id) = 0;
  // Conflict "conversation message" when another message holds the seq; the same id again is
  // accepted without a write.
  [[nodiscard]] virtual StoreResult<void> append_message(const std::string& organisation_id,
                                                         const std::string& conversation_id,
                                                         const StoredMessage& message) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<StoredMessage>> get_last_message(
      const std::string& organisation_id, const std::string& conversation_id) = 0;
  [[nodiscard]] virtual StoreResult<std::vector<StoredMessage>> list_messages(
      const std::string& organisation_id, const std::string& conversation_id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<StoredMessage>> get_message(
      const std::string& organisation_id, const std::string& conversation_id, std::int64_t seq) = 0;
  // The row whose message id is `message_id`, the lowest seq when several are; none without one.
  [[nodiscard]] virtual StoreResult<std::optional<StoredMessage>> find_message(const std::string& organisation_id,
                                                                             const std::string& conversation_id,
                                                                             const std::string& message_id) = 0;
  // Highest seq first.
  [[nodiscard]] virtual StoreResult<std::vector<StoredMessage>> list_latest_messages(
      const std::string& organisation_id, const std::string& conversation_id, std::uint32_t limit) = 0;
  [[nodiscard]] virtual StoreResult<std::vector<StoredMessage>> list_first_messages(
      const std::string& organisation_id, const std::string& conversation_id, std::uint32_t limit) = 0;
  // None when the caller's run holds the conversation; else the claim of the run that holds it.
  [[nodiscard]] virtual StoreResult<std::optional<StoredClaim>> claim_conversation_run(
      const std::string& organisation_id, const std::string& conversation_id, const StoredClaim& claim) = 0;
  // Frees the conversation only when `run_id` holds it.
  [[nodiscard]] virtual StoreResult<void> delete_conversation_run(const std::string& organisation_id,
                                                                  const std::string& conversation_id,
                                                                  const std::string& run_id) = 0;
  // Compare-and-delete: removes the claim only when run_id and claimed_at are as given.
  [[nodiscard]] virtual StoreResult<void> release_conversation_claim(const std::string& organisation_id,
                                                                     const std::string& conversation_id,
                                                                     const StoredClaim& claim) = 0;
  // Moves claimed_at to now when `run_id` holds the claim; false when it lost it.
  [[nodiscard]] virtual StoreResult<bool> renew_conversation_run(const std::string& organisation_id,
                                                                 const std::string& conversation_id,
                                                                 const std::string& run_id) = 0;
};

}  // namespace ruk::store
