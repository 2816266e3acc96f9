// Conversation people, activity indexes and notifications: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/core/store/page.hpp"
#include "ruk/core/store/records/activity.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/notification_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/participant_record.hpp"
#include "ruk/core/store/records/people_records.hpp"
#include "ruk/core/store/records/profile_records.hpp"
#include "ruk/core/store/store_error.hpp"
#include "ruk/core/store/unsupported.hpp"

namespace ruk::store {

// The activity lists are newest first and page with activity keys (activity_key.hpp).
class PeopleStore {
 public:
  virtual ~PeopleStore() = default;

  // Every participant of the conversation, by participant key, whatever its state.
  [[nodiscard]] virtual StoreResult<std::vector<ParticipantRecord>> list_participants(const std::string& /*organisation_id*/,
                                                                      const std::string& /*conversation_id*/) {
    return fail(unsupported_operation("list_participants"));
  }
  [[nodiscard]] virtual StoreResult<std::optional<ParticipantRecord>> get_participant(const std::string& /*organisation_id*/,
                                                                       const std::string& /*conversation_id*/,
                                                                       const std::string& /*participant_key*/) {
    return fail(unsupported_operation("get_participant"));
  }
  // Stores each record whole under its participant key, then the events.
  [[nodiscard]] virtual StoreResult<void> put_participant(std::span<const ParticipantRecord> /*records*/,
                                                     std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("put_participant"));
  }
  // The keys that were added, in input order; present participants stay as they are.
  [[nodiscard]] virtual StoreResult<std::vector<std::string>> add_participants_if_absent(
      std::span<const ParticipantRecord> /*records*/) {
    return fail(unsupported_operation("add_participants_if_absent"));
  }
  // Sets state and updated_at; the events only when the participant was present.
  [[nodiscard]] virtual StoreResult<bool> update_participant_if_present(
      const std::string& /*organisation_id*/, const std::string& /*conversation_id*/,
      const std::string& /*participant_key*/, ParticipantState /*state*/, Instant /*updated_at*/,
      std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("update_participant_if_present"));
  }
  // By space id, then conversation id, every state included.
  [[nodiscard]] virtual StoreResult<std::vector<Participation>> list_user_participations(const std::string& /*organisation_id*/,
                                                                            const std::string& /*user_id*/) {
    return fail(unsupported_operation("list_user_participations"));
  }
  [[nodiscard]] virtual StoreResult<void> put_member_entry(const ConversationMemberEntry& entry) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<ConversationMemberEntry>> get_member_entry(
      const std::string& /*organisation_id*/, const std::string& /*workspace_id*/, const std::string& /*user_id*/,
      const std::string& /*conversation_id*/) {
    return fail(unsupported_operation("get_member_entry"));
  }
  [[nodiscard]] virtual StoreResult<Page<ConversationMemberEntry>> list_member_entries(
      const std::string& organisation_id, const std::string& workspace_id, const std::string& user_id,
      const PageRequest& page) = 0;
  // Moves member entries (and the index entry) forward only, never back.
  [[nodiscard]] virtual StoreResult<TouchCounts> touch_workspace_conversation(const WorkspaceConversationTouch& /*touch*/) {
    return fail(unsupported_operation("touch_workspace_conversation"));
  }
  [[nodiscard]] virtual StoreResult<void> put_workspace_conversation(const std::string& /*organisation_id*/,
                                                                const std::string& /*workspace_id*/,
                                                                const std::string& /*conversation_id*/,
                                                                Instant /*last_message_at*/) {
    return fail(unsupported_operation("put_workspace_conversation"));
  }
  [[nodiscard]] virtual StoreResult<Page<ConversationActivity>> list_workspace_conversations(
      const std::string& organisation_id, const std::string& workspace_id, const PageRequest& page) = 0;
  // Marks the author and acted-for entries and adds each mention once.
  [[nodiscard]] virtual StoreResult<void> record_authored_message(const AuthoredMessage& /*message*/) {
    return fail(unsupported_operation("record_authored_message"));
  }
  // By conversation id, then message id.
  [[nodiscard]] virtual StoreResult<std::vector<AuthoredMessageEntry>> list_authored_messages(
      const std::string& /*organisation_id*/, const std::string& /*user_id*/) {
    return fail(unsupported_operation("list_authored_messages"));
  }
  [[nodiscard]] virtual StoreResult<Page<MentionEntry>> list_user_mentions(const std::string& organisation_id,
                                                                           const std::string& user_id,
                                                                           const PageRequest& page) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_user_message_indexes(const std::string& /*organisation_id*/,
                                                                 const std::string& /*user_id*/) {
    return fail(unsupported_operation("delete_user_message_indexes"));
  }
  // Removes the mentions equal in conversation, message and instant.
  [[nodiscard]] virtual StoreResult<void> remove_mentions(std::span<const MentionRemoval> /*removals*/,
                                                     const std::string& /*organisation_id*/) {
    return fail(unsupported_operation("remove_mentions"));
  }
  // Every conversation of the organisation, lowest id first; the position key is an id.
  [[nodiscard]] virtual StoreResult<Page<ConversationRecord>> list_organisation_conversations(
      const std::string& organisation_id, const PageRequest& page) = 0;
  // Sets visibility, created_by, status and (when given) last_message_at; false when not found.
  [[nodiscard]] virtual StoreResult<bool> apply_conversation_backfill(const std::string& /*organisation_id*/,
                                                                 const std::string& /*conversation_id*/,
                                                                 const ConversationBackfill& /*backfill*/) {
    return fail(unsupported_operation("apply_conversation_backfill"));
  }
  // Whether the stored message at seq has that id.
  [[nodiscard]] virtual StoreResult<bool> confirm_message_at_seq(const std::string& /*organisation_id*/,
                                                           const std::string& /*conversation_id*/, std::int64_t /*seq*/,
                                                           const std::string& /*message_id*/, const ActorRef& /*author*/,
                                                           const std::optional<ActorRef>& /*acted_for*/) {
    return fail(unsupported_operation("confirm_message_at_seq"));
  }
  // Takes the user out of the conversation's participants and member entries; the events always.
  [[nodiscard]] virtual StoreResult<void> remove_user_participant(const ConversationRecord& /*conversation*/,
                                                             const std::string& /*user_id*/,
                                                             std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("remove_user_participant"));
  }
  // Everything the people area keeps for the conversation, mentions excepted.
  [[nodiscard]] virtual StoreResult<void> delete_conversation_people(const ConversationRecord& /*conversation*/,
                                                                std::span<const ParticipantRecord> /*participants*/) {
    return fail(unsupported_operation("delete_conversation_people"));
  }
  // By message id, participant key, emoji.
  [[nodiscard]] virtual StoreResult<std::vector<ReactionRecord>> list_message_reactions(
      const std::string& /*organisation_id*/, const std::string& /*conversation_id*/) {
    return fail(unsupported_operation("list_message_reactions"));
  }
  [[nodiscard]] virtual StoreResult<void> put_message_reaction(const ReactionRecord& /*reaction*/,
                                                          std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("put_message_reaction"));
  }
  [[nodiscard]] virtual StoreResult<void> delete_message_reaction(const ReactionRecord& /*reaction*/,
                                                             std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("delete_message_reaction"));
  }
  [[nodiscard]] virtual StoreResult<void> put_notification(const NotificationRecord& /*record*/,
                                                      std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("put_notification"));
  }
  // None when absent or expired.
  [[nodiscard]] virtual StoreResult<std::optional<NotificationRecord>> get_notification(const std::string& /*organisation_id*/,
                                                                         const std::string& /*user_id*/,
                                                                         const std::string& /*notification_id*/) {
    return fail(unsupported_operation("get_notification"));
  }
  // Unexpired notifications, highest id first; the position key is a notification id.
  [[nodiscard]] virtual StoreResult<Page<NotificationRecord>> list_notifications(const std::string& organisation_id,
                                                                                 const std::string& user_id,
                                                                                 const PageRequest& page) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_user_notifications(const std::string& /*organisation_id*/,
                                                               const std::string& /*user_id*/) {
    return fail(unsupported_operation("delete_user_notifications"));
  }
  [[nodiscard]] virtual StoreResult<std::optional<UserProfileRecord>> get_user_profile(const std::string& /*organisation_id*/,
                                                                         const std::string& /*user_id*/) {
    return fail(unsupported_operation("get_user_profile"));
  }
  // One get_user_profile per id, in list order; ids without a profile add nothing. One definition
  // for every store.
  [[nodiscard]] StoreResult<std::vector<UserProfileRecord>> get_user_profiles(const std::string& organisation_id,
                                                                             std::span<const std::string> user_ids) {
    std::vector<UserProfileRecord> found;
    for (const auto& user_id : user_ids) {
      auto profile = get_user_profile(organisation_id, user_id);
      if (!profile) return fail(std::move(profile).error());
      if (*profile) found.push_back(std::move(**profile));
    }
    return found;
  }
  [[nodiscard]] virtual StoreResult<void> put_user_profile(const UserProfileRecord& /*record*/,
                                                      std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("put_user_profile"));
  }
  [[nodiscard]] virtual StoreResult<void> delete_user_profile(const std::string& /*organisation_id*/,
                                                         const std::string& /*user_id*/) {
    return fail(unsupported_operation("delete_user_profile"));
  }
  [[nodiscard]] virtual StoreResult<std::optional<AgentProfileRecord>> get_agent_profile(const std::string& /*organisation_id*/,
                                                                           const std::string& /*workspace_id*/,
                                                                           const std::string& /*agent_id*/) {
    return fail(unsupported_operation("get_agent_profile"));
  }
  [[nodiscard]] virtual StoreResult<void> put_agent_profile(const AgentProfileRecord& /*record*/,
                                                       std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("put_agent_profile"));
  }
  [[nodiscard]] virtual StoreResult<std::optional<WorkspaceConversationSettingsRecord>> get_workspace_conversation_settings(
      const std::string& /*organisation_id*/, const std::string& /*workspace_id*/) {
    return fail(unsupported_operation("get_workspace_conversation_settings"));
  }
  // The space's agent profiles and its conversation settings.
  [[nodiscard]] virtual StoreResult<void> delete_workspace_people_settings(const std::string& /*organisation_id*/,
                                                                      const std::string& /*workspace_id*/) {
    return fail(unsupported_operation("delete_workspace_people_settings"));
  }
  [[nodiscard]] virtual StoreResult<void> put_workspace_conversation_settings(
      const WorkspaceConversationSettingsRecord& /*record*/, std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("put_workspace_conversation_settings"));
  }
};

}  // namespace ruk::store
