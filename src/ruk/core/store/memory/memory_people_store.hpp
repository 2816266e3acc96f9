// The memory store's people area: participants, member entries and the space conversation index,
// author and mention indexes, conversation pages and backfill, cleanup, reactions, notifications
// and profiles. Safe from any thread (the store's mutex); nothing here fails.
#pragma once

#include <memory>

#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/people_store.hpp"

namespace ruk::store::memory {

struct ConversationState;
struct PeopleState;

class MemoryPeopleStore final : public PeopleStore {
 public:
  explicit MemoryPeopleStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<std::vector<ParticipantRecord>> list_participants(const std::string& organisation_id,
                                                                const std::string& conversation_id) override;
  StoreResult<std::optional<ParticipantRecord>> get_participant(const std::string& organisation_id,
                                                                const std::string& conversation_id,
                                                                const std::string& participant_key) override;
  StoreResult<void> put_participants(std::span<const ParticipantRecord> records,
                                     std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<std::string>> add_missing_participants(std::span<const ParticipantRecord> records) override;
  StoreResult<bool> update_participant_if_present(const std::string& organisation_id,
                                                  const std::string& conversation_id,
                                                  const std::string& participant_key, ParticipantState state,
                                                  Instant updated_at, std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<UserParticipation>> list_user_participations(const std::string& organisation_id,
                                                                   const std::string& user_id) override;
  StoreResult<void> put_member_entry(const ConversationMemberEntry& entry) override;
  StoreResult<std::optional<ConversationMemberEntry>> get_member_entry(const std::string& organisation_id,
                                                                       const std::string& workspace_id,
                                                                       const std::string& user_id,
                                                                       const std::string& conversation_id) override;
  StoreResult<Page<ConversationMemberEntry>> list_member_entries(const std::string& organisation_id,
                                                                 const std::string& workspace_id,
                                                                 const std::string& user_id,
                                                                 const PageRequest& page) override;
  StoreResult<TouchCounts> touch_workspace_conversation(const ConversationTouch& touch) override;
  StoreResult<void> put_workspace_conversation(const std::string& organisation_id, const std::string& workspace_id,
                                               const std::string& conversation_id, Instant last_message_at) override;
  StoreResult<Page<ConversationActivity>> list_workspace_conversations(const std::string& organisation_id,
                                                                       const std::string& workspace_id,
                                                                       const PageRequest& page) override;
  StoreResult<void> record_authored_message(const MessageIndexEntry& message) override;
  StoreResult<std::vector<AuthoredMessage>> list_authored_messages(const std::string& organisation_id,
                                                                        const std::string& user_id) override;
  StoreResult<Page<MentionEntry>> list_user_mentions(const std::string& organisation_id, const std::string& user_id,
                                                     const PageRequest& page) override;
  StoreResult<void> delete_user_message_indexes(const std::string& organisation_id,
                                                const std::string& user_id) override;
  StoreResult<void> delete_mentions(const std::string& organisation_id,
                                    std::span<const UserMention> mentions) override;
  StoreResult<Page<ConversationRecord>> list_organisation_conversations(const std::string& organisation_id,
                                                                        const PageRequest& page) override;
  StoreResult<bool> backfill_conversation(const std::string& organisation_id, const std::string& conversation_id,
                                                const ConversationBackfill& backfill) override;
  StoreResult<bool> message_at_seq_has_id(const std::string& organisation_id, const std::string& conversation_id,
                                          std::int64_t seq, const std::string& message_id) override;
  StoreResult<void> remove_user_participant(const ConversationRecord& conversation, const std::string& user_id,
                                            std::span<const OutboxEvent> events) override;
  // Also drops every person's author entries and mentions of the conversation.
  StoreResult<void> delete_conversation_people(const ConversationRecord& conversation) override;
  StoreResult<std::vector<ReactionRecord>> list_reactions(const std::string& organisation_id,
                                                                  const std::string& conversation_id) override;
  StoreResult<void> put_reaction(const ReactionRecord& reaction, std::span<const OutboxEvent> events) override;
  StoreResult<void> delete_reaction(const ReactionRecord& reaction,
                                            std::span<const OutboxEvent> events) override;
  StoreResult<void> put_notification(const NotificationRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<NotificationRecord>> get_notification(const std::string& organisation_id,
                                                                  const std::string& user_id,
                                                                  const std::string& notification_id) override;
  StoreResult<Page<NotificationRecord>> list_notifications(const std::string& organisation_id,
                                                           const std::string& user_id,
                                                           const PageRequest& page) override;
  StoreResult<void> delete_user_notifications(const std::string& organisation_id, const std::string& user_id) override;
  StoreResult<std::optional<UserProfileRecord>> get_user_profile(const std::string& organisation_id,
                                                                 const std::string& user_id) override;
  StoreResult<void> put_user_profile(const UserProfileRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<ProfileUpdate> update_user_profile(const std::string& organisation_id, const std::string& user_id,
                                                 const ProfileChange& change) override;
  StoreResult<void> delete_user_profile(const std::string& organisation_id, const std::string& user_id) override;
  StoreResult<std::optional<AgentProfileRecord>> get_agent_profile(const std::string& organisation_id,
                                                                   const std::string& workspace_id,
                                                                   const std::string& agent_id) override;
  StoreResult<void> put_agent_profile(const AgentProfileRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<WorkspaceConversationSettingsRecord>> get_workspace_conversation_settings(
      const std::string& organisation_id, const std::string& workspace_id) override;
  StoreResult<void> purge_workspace_profiles(const std::string& organisation_id,
                                                     const std::string& workspace_id) override;
  StoreResult<void> put_workspace_conversation_settings(const WorkspaceConversationSettingsRecord& record,
                                                        std::span<const OutboxEvent> events) override;

 private:
  Area<PeopleState> state_;
  Area<ConversationState> conversations_;  // conversation pages, backfill and message checks
};

}  // namespace ruk::store::memory
