// Conversation people, activity indexes and notifications: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <functional>
#include <optional>
#include <vector>
#include <span>
#include <string>

#include "ruk/core/store/page.hpp"
#include "ruk/core/store/records/activity.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/message_indexes.hpp"
#include "ruk/core/store/records/participant_record.hpp"
#include "ruk/core/store/records/profile_records.hpp"
#include "ruk/core/store/records/notification_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

// A change of a person's profile, made inside the store's transaction on the stored record (or on
// a fresh one, as the person has none yet). It answers the events to record with the changed
// record, or none to leave the store as it was; it must not call the store.
using ProfileChange = std::function<std::optional<std::vector<OutboxEvent>>(UserProfileRecord& profile)>;

struct ProfileUpdate {
  // As stored afterwards; as read (or fresh) when the change wrote nothing.
  UserProfileRecord profile;
  bool written = false;
};

// The activity lists are newest first and page with activity keys (activity_key.hpp).
class PeopleStore {
 public:
  virtual ~PeopleStore() = default;

  // By participant key.
  [[nodiscard]] virtual StoreResult<std::vector<ParticipantRecord>> list_participants(
      const std::string& organisation_id, const std::string& conversation_id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<ParticipantRecord>> get_participant(
      const std::string& organisation_id, const std::string& conversation_id, const std::string& participant_key) = 0;
  [[nodiscard]] virtual StoreResult<void> put_participants(std::span<const ParticipantRecord> participants,
                                                           std::span<const OutboxEvent> events) = 0;
  // Inserts those not present; answers the keys inserted, in input order.
  [[nodiscard]] virtual StoreResult<std::vector<std::string>> add_missing_participants(
      std::span<const ParticipantRecord> participants) = 0;
  // Sets state and updated_at of an existing participant; false (and no events) when absent.
  [[nodiscard]] virtual StoreResult<bool> update_participant_if_present(const std::string& organisation_id,
                                                                        const std::string& conversation_id,
                                                                        const std::string& participant_key,
                                                                        ParticipantState state, Instant at,
                                                                        std::span<const OutboxEvent> events) = 0;
  // By space id, then conversation id.
  [[nodiscard]] virtual StoreResult<std::vector<UserParticipation>> list_user_participations(
      const std::string& organisation_id, const std::string& user_id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<ConversationMemberEntry>> get_member_entry(
      const std::string& organisation_id, const std::string& workspace_id, const std::string& user_id,
      const std::string& conversation_id) = 0;
  [[nodiscard]] virtual StoreResult<void> put_workspace_conversation(const std::string& organisation_id,
                                                                     const std::string& workspace_id,
                                                                     const std::string& conversation_id,
                                                                     Instant last_message_at) = 0;
  // Moves last activity forward, at most once per min_interval for each row.
  [[nodiscard]] virtual StoreResult<TouchCounts> touch_workspace_conversation(const ConversationTouch& touch) = 0;
  // False when the conversation has no record.
  [[nodiscard]] virtual StoreResult<bool> backfill_conversation(const std::string& organisation_id,
                                                                const std::string& conversation_id,
                                                                const ConversationBackfill& backfill) = 0;
  [[nodiscard]] virtual StoreResult<bool> message_at_seq_has_id(const std::string& organisation_id,
                                                                const std::string& conversation_id, std::int64_t seq,
                                                                const std::string& message_id) = 0;
  // The person's participant row and member entries of the conversation.
  [[nodiscard]] virtual StoreResult<void> remove_user_participant(const ConversationRecord& conversation,
                                                                  const std::string& user_id,
                                                                  std::span<const OutboxEvent> events) = 0;

  [[nodiscard]] virtual StoreResult<void> put_member_entry(const ConversationMemberEntry& entry) = 0;
  [[nodiscard]] virtual StoreResult<Page<ConversationMemberEntry>> list_member_entries(
      const std::string& organisation_id, const std::string& workspace_id, const std::string& user_id,
      const PageRequest& page) = 0;
  [[nodiscard]] virtual StoreResult<Page<ConversationActivity>> list_workspace_conversations(
      const std::string& organisation_id, const std::string& workspace_id, const PageRequest& page) = 0;
  [[nodiscard]] virtual StoreResult<Page<MentionEntry>> list_user_mentions(const std::string& organisation_id,
                                                                           const std::string& user_id,
                                                                           const PageRequest& page) = 0;
  // Every conversation of the organisation, lowest id first; the position key is an id.
  [[nodiscard]] virtual StoreResult<Page<ConversationRecord>> list_organisation_conversations(
      const std::string& organisation_id, const PageRequest& page) = 0;
  // Replaces a notification with the same organisation, person and id.
  [[nodiscard]] virtual StoreResult<void> put_notification(const NotificationRecord& record,
                                                           std::span<const OutboxEvent> events) = 0;
  // None when expired (expires_at at or before now).
  [[nodiscard]] virtual StoreResult<std::optional<NotificationRecord>> get_notification(
      const std::string& organisation_id, const std::string& user_id, const std::string& notification_id) = 0;
  // Unexpired notifications, highest id first; the position key is a notification id.
  [[nodiscard]] virtual StoreResult<Page<NotificationRecord>> list_notifications(const std::string& organisation_id,
                                                                                 const std::string& user_id,
                                                                                 const PageRequest& page) = 0;
  // Expired or not.
  [[nodiscard]] virtual StoreResult<void> delete_user_notifications(const std::string& organisation_id,
                                                                    const std::string& user_id) = 0;

  // Indexes the message for its author and the person acted for (flags only ever turn on) and
  // records a mention for each mentioned person.
  [[nodiscard]] virtual StoreResult<void> record_authored_message(const MessageIndexEntry& entry) = 0;
  // By conversation id, then message id.
  [[nodiscard]] virtual StoreResult<std::vector<AuthoredMessage>> list_authored_messages(
      const std::string& organisation_id, const std::string& user_id) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_user_message_indexes(const std::string& organisation_id,
                                                                      const std::string& user_id) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_mentions(const std::string& organisation_id,
                                                          std::span<const UserMention> mentions) = 0;
  // The conversation's participants, member entries, space index row, reactions and message indexes.
  [[nodiscard]] virtual StoreResult<void> delete_conversation_people(const ConversationRecord& conversation) = 0;
  // By message id, participant key, emoji.
  [[nodiscard]] virtual StoreResult<std::vector<ReactionRecord>> list_reactions(const std::string& organisation_id,
                                                                               const std::string& conversation_id) = 0;
  [[nodiscard]] virtual StoreResult<void> put_reaction(const ReactionRecord& reaction,
                                                       std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_reaction(const ReactionRecord& reaction,
                                                          std::span<const OutboxEvent> events) = 0;

  [[nodiscard]] virtual StoreResult<std::optional<UserProfileRecord>> get_user_profile(
      const std::string& organisation_id, const std::string& user_id) = 0;
  // The profiles found, in the order of the ids (a repeated id repeats); defined once for every store.
  [[nodiscard]] virtual StoreResult<std::vector<UserProfileRecord>> get_user_profiles(
      const std::string& organisation_id, std::span<const std::string> user_ids) {
    std::vector<UserProfileRecord> out;
    for (const auto& user_id : user_ids) {
      auto profile = get_user_profile(organisation_id, user_id);
      if (!profile) return fail(profile.error());
      if (*profile) out.push_back(std::move(**profile));
    }
    return out;
  }
  [[nodiscard]] virtual StoreResult<void> put_user_profile(const UserProfileRecord& record,
                                                           std::span<const OutboxEvent> events) = 0;
  // Reads, changes and writes the person's profile in one transaction, so that a change made
  // meanwhile by someone else is never lost. A fresh profile holds only the two ids and now as
  // its updated_at.
  [[nodiscard]] virtual StoreResult<ProfileUpdate> update_user_profile(const std::string& organisation_id,
                                                                       const std::string& user_id,
                                                                       const ProfileChange& change) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_user_profile(const std::string& organisation_id,
                                                              const std::string& user_id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<AgentProfileRecord>> get_agent_profile(
      const std::string& organisation_id, const std::string& workspace_id, const std::string& agent_id) = 0;
  [[nodiscard]] virtual StoreResult<void> put_agent_profile(const AgentProfileRecord& record,
                                                            std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<WorkspaceConversationSettingsRecord>>
  get_workspace_conversation_settings(const std::string& organisation_id, const std::string& workspace_id) = 0;
  // The space's agent profiles and conversation settings.
  [[nodiscard]] virtual StoreResult<void> purge_workspace_profiles(const std::string& organisation_id,
                                                                   const std::string& workspace_id) = 0;
  [[nodiscard]] virtual StoreResult<void> put_workspace_conversation_settings(
      const WorkspaceConversationSettingsRecord& record, std::span<const OutboxEvent> events) = 0;
};

}  // namespace ruk::store
