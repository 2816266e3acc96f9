// The people area of the memory store's state: participants, member entries, the space index,
// author and mention indexes, reactions, notifications and profiles. Guarded by the store's mutex.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/activity.hpp"
#include "ruk/core/store/records/notification_record.hpp"
#include "ruk/core/store/records/participant_record.hpp"
#include "ruk/core/store/records/message_indexes.hpp"
#include "ruk/core/store/records/profile_records.hpp"

namespace ruk::store::memory {

using OrgPair = std::pair<std::string, std::string>;  // (organisation, conversation | user | space)

struct IndexedConversation {
  std::string workspace_id;
  Instant last_message_at;
};

struct PeopleState {
  std::map<OrgPair, std::map<std::string, ParticipantRecord>> participants;  // by participant key
  // (organisation, space, user, conversation)
  std::map<std::tuple<std::string, std::string, std::string, std::string>, ConversationMemberEntry> member_entries;
  std::map<OrgPair, IndexedConversation> workspace_conversations;  // by (organisation, conversation)
  std::map<OrgPair, std::map<std::pair<std::string, std::string>, AuthoredMessage>> authored;  // by person
  std::map<OrgPair, std::vector<MentionEntry>> mentions;                                             // by person
  std::map<OrgPair, std::vector<ReactionRecord>> reactions;  // by conversation, in put order
  std::map<OrgPair, std::map<std::string, NotificationRecord>> notifications;  // by person, then id
  std::map<OrgPair, UserProfileRecord> user_profiles;
  std::map<std::tuple<std::string, std::string, std::string>, AgentProfileRecord> agent_profiles;
  std::map<OrgPair, WorkspaceConversationSettingsRecord> conversation_settings;  // by space
};

}  // namespace ruk::store::memory
