// A person's profile in an organisation, an agent's profile in a space and a space's conversation
// settings. Stored and read whole. Value types.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/activity.hpp"
#include "ruk/core/store/records/image_name.hpp"
#include "ruk/core/store/records/notification_record.hpp"

namespace ruk::store {

struct CustomStatus {
  std::optional<std::string> emoji;
  std::optional<std::string> text;
  std::optional<Instant> until;
  friend bool operator==(const CustomStatus&, const CustomStatus&) = default;
};

struct KindDelivery {
  std::string method;
  std::string frequency;
  friend bool operator==(const KindDelivery&, const KindDelivery&) = default;
};

struct NotificationPreferences {
  std::map<std::string, NotifyLevel> levels;  // by conversation class
  std::vector<NotificationKind> email_off;
  bool daily_digest = false;
  std::map<std::string, KindDelivery> delivery;  // by notification kind
  friend bool operator==(const NotificationPreferences&, const NotificationPreferences&) = default;
};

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

struct AgentProfileRecord {
  std::string organisation_id;
  std::string workspace_id;
  std::string agent_id;
  std::optional<std::string> owner_user_id;
  std::optional<ImageName> avatar;
  std::optional<std::string> description;
  bool may_start_conversations = false;
  Instant updated_at;
  friend bool operator==(const AgentProfileRecord&, const AgentProfileRecord&) = default;
};

struct WorkspaceConversationSettingsRecord {
  std::string organisation_id;
  std::string workspace_id;
  std::string agent_conversations;
  std::optional<std::string> agent_conversations_channel_id;
  std::string invites;
  std::optional<std::uint32_t> retention_days;
  bool email_previews = false;
  Instant updated_at;
  friend bool operator==(const WorkspaceConversationSettingsRecord&, const WorkspaceConversationSettingsRecord&) = default;
};

}  // namespace ruk::store
