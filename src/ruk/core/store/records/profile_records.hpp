// A person's profile in an organisation, an agent's profile in a space, and a space's
// conversation settings. Value types.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/records/activity.hpp"
#include "ruk/core/store/records/enum_words.hpp"
#include "ruk/core/store/records/notification_record.hpp"

namespace ruk::store {

enum class DeliveryMethod { kInbox, kEmail, kChat };
RUK_STORE_ENUM_WORDS(DeliveryMethod, std::string_view("inbox"), std::string_view("email"), std::string_view("chat"));

enum class DeliveryFrequency { kImmediately, kDaily, kWeekly };
RUK_STORE_ENUM_WORDS(DeliveryFrequency, std::string_view("immediately"), std::string_view("daily"),
                     std::string_view("weekly"));

struct CustomStatus {
  std::optional<std::string> emoji;
  std::optional<std::string> text;
  std::optional<Instant> until;
  friend bool operator==(const CustomStatus&, const CustomStatus&) = default;
};
RUK_DESCRIBE_RECORD(CustomStatus, emoji, text, until);

struct KindDelivery {
  DeliveryMethod method = DeliveryMethod::kInbox;
  DeliveryFrequency frequency = DeliveryFrequency::kImmediately;
  friend bool operator==(const KindDelivery&, const KindDelivery&) = default;
};
RUK_DESCRIBE_RECORD(KindDelivery, method, frequency);

struct NotificationPreferences {
  std::map<std::string, NotifyLevel> levels;  // by conversation class: "direct", "group", ...
  std::vector<NotificationKind> email_off;
  bool daily_digest = false;
  std::map<std::string, KindDelivery> delivery;  // by notification kind text
  friend bool operator==(const NotificationPreferences&, const NotificationPreferences&) = default;
};
// Stored in a form of its own: older readers know no "new_posts" in `levels`, so such a level is
// written as "mentions" and its key listed in "new_posts_levels".
void json_read(json::FieldReader& reader, std::string_view key, const boost::json::value& value,
               NotificationPreferences& out);
[[nodiscard]] boost::json::value json_write(const NotificationPreferences& preferences);

struct UserProfileRecord {
  std::string organisation_id;
  std::string user_id;
  std::optional<std::string> title;
  std::optional<std::string> about;
  std::optional<CustomStatus> status;
  std::optional<Instant> do_not_disturb_until;
  NotificationPreferences notifications;
  Instant updated_at;
  friend bool operator==(const UserProfileRecord&, const UserProfileRecord&) = default;
};
RUK_DESCRIBE_RECORD(UserProfileRecord, organisation_id, user_id, title, about, status, do_not_disturb_until,
                    notifications, updated_at);
constexpr auto json_field_forms(const UserProfileRecord*) {
  return std::tuple{json::field(&UserProfileRecord::notifications, json::Presence::kDefault)};
}

struct AgentProfileRecord {
  std::string organisation_id;
  std::string workspace_id;
  std::string agent_id;
  std::optional<std::string> owner_user_id;
  std::optional<std::string> avatar;
  std::optional<std::string> description;
  bool may_start_conversations = true;
  Instant updated_at;
  friend bool operator==(const AgentProfileRecord&, const AgentProfileRecord&) = default;
};
RUK_DESCRIBE_RECORD(AgentProfileRecord, organisation_id, workspace_id, agent_id, owner_user_id, avatar, description,
                    may_start_conversations, updated_at);
constexpr auto json_field_forms(const AgentProfileRecord*) {
  return std::tuple{json::field(&AgentProfileRecord::may_start_conversations, json::Presence::kDefault)};
}

enum class AgentConversations { kPrivateAllowed, kShared };
RUK_STORE_ENUM_WORDS(AgentConversations, std::string_view("private_allowed"), std::string_view("shared"));

enum class InvitePolicy { kParticipants, kCreator };
RUK_STORE_ENUM_WORDS(InvitePolicy, std::string_view("participants"), std::string_view("creator"));

struct WorkspaceConversationSettingsRecord {
  std::string organisation_id;
  std::string workspace_id;
  AgentConversations agent_conversations = AgentConversations::kPrivateAllowed;
  std::optional<std::string> agent_conversations_channel_id;  // left out of the body when unset
  InvitePolicy invites = InvitePolicy::kParticipants;
  std::optional<std::uint32_t> retention_days;
  bool email_previews = false;
  Instant updated_at;
  friend bool operator==(const WorkspaceConversationSettingsRecord&,
                         const WorkspaceConversationSettingsRecord&) = default;
};
RUK_DESCRIBE_RECORD(WorkspaceConversationSettingsRecord, organisation_id, workspace_id, agent_conversations,
                    agent_conversations_channel_id, invites, retention_days, email_previews, updated_at);
constexpr auto json_field_forms(const WorkspaceConversationSettingsRecord*) {
  return std::tuple{json::field(&WorkspaceConversationSettingsRecord::agent_conversations, json::Presence::kDefault),
                    json::field(&WorkspaceConversationSettingsRecord::agent_conversations_channel_id, json::Presence::kOmitNone),
                    json::field(&WorkspaceConversationSettingsRecord::invites, json::Presence::kDefault),
                    json::field(&WorkspaceConversationSettingsRecord::email_previews, json::Presence::kDefault)};
}

}  // namespace ruk::store
