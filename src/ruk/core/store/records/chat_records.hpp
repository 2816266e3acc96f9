// The chat integrations' stored records: installations in platform workspaces, people's links to
// platform accounts, requests handed out in chat, channel bindings, platform user records and the
// claim values that keep platform workspaces, accounts, channels and threads unique.
// Value types; kept only in memory. The store reads only the keys and copies the rest whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/enum_words.hpp"
#include "ruk/core/store/records/platform.hpp"

namespace ruk::store {

enum class TeamsInstallMode { kLibrary, kEveryone };
RUK_STORE_ENUM_WORDS(TeamsInstallMode, std::string_view("library"), std::string_view("everyone"));

enum class TeamsInstallScope { kOrganisation, kTeams };
RUK_STORE_ENUM_WORDS(TeamsInstallScope, std::string_view("organisation"), std::string_view("teams"));

struct TeamsChosenTeam {
  std::string id;
  std::string name;
  std::string internal_id;
  friend bool operator==(const TeamsChosenTeam&, const TeamsChosenTeam&) = default;
};

struct ChatInstallationRecord {
  std::string id;
  std::string organisation_id;
  Platform platform = Platform::kSlack;
  std::string platform_workspace_id;  // the Slack workspace id or the Teams tenant id
  std::optional<std::string> platform_workspace_name;
  std::optional<std::string> bot_user_id;
  std::optional<std::string> sealed_token;  // sealed by the caller; never the token itself
  std::optional<std::string> installed_by;
  std::vector<std::string> scopes;
  bool links_only_with_outside_members = false;
  std::optional<std::string> teams_app_version;  // written by the store
  std::optional<std::string> teams_catalog_app_id;
  TeamsInstallMode teams_install_mode = TeamsInstallMode::kLibrary;
  std::optional<std::string> teams_install_run;  // the latest install run as JSON text
  std::optional<std::string> teams_service_url;
  TeamsInstallScope teams_install_scope = TeamsInstallScope::kOrganisation;
  std::vector<TeamsChosenTeam> teams_install_teams;
  Instant installed_at;
  Instant updated_at;  // written by the store on every kept change
  friend bool operator==(const ChatInstallationRecord&, const ChatInstallationRecord&) = default;
};

struct ChatLinkRecord {
  std::string id;
  std::string organisation_id;
  std::string installation_id;
  Platform platform = Platform::kSlack;
  std::string platform_workspace_id;
  std::string platform_user_id;
  std::optional<std::string> platform_user_name;
  std::string user_id;  // the organisation user who owns the link
  Instant linked_at;
  std::optional<Instant> last_used_at;
  friend bool operator==(const ChatLinkRecord&, const ChatLinkRecord&) = default;
};

enum class ChatRequestType { kLink, kBind };
RUK_STORE_ENUM_WORDS(ChatRequestType, std::string_view("link"), std::string_view("bind"));

struct ChatRequestRecord {
  std::string id;  // the hex SHA-256 of the request's token; the token is never stored
  std::string organisation_id;
  std::string installation_id;
  std::string platform_workspace_id;
  std::string platform_user_id;
  std::optional<std::string> platform_user_name;
  std::optional<std::string> platform_channel_id;
  std::optional<std::string> channel_name;
  std::optional<std::string> reply_channel_id;
  std::optional<std::string> teams_service_url;
  std::optional<std::string> teams_team_id;
  Instant created_at;
  Instant expires_at;
  ChatRequestType kind = ChatRequestType::kLink;
  Platform platform = Platform::kSlack;
  bool used = false;
  friend bool operator==(const ChatRequestRecord&, const ChatRequestRecord&) = default;
};

enum class MirrorScope { kRukThreads, kFullCopy };
RUK_STORE_ENUM_WORDS(MirrorScope, std::string_view("ruk_threads"), std::string_view("full_copy"));

struct ChatBindingRecord {
  std::string id;
  std::string organisation_id;
  std::string workspace_id;
  std::string installation_id;
  std::string platform_workspace_id;
  std::string channel_id;  // the platform's channel id
  std::optional<std::string> channel_name;
  std::optional<std::string> teams_team_id;
  std::optional<std::string> teams_service_url;
  std::optional<std::string> default_agent_id;
  std::optional<std::string> created_by;
  std::optional<std::string> mirror_channel_id;
  std::optional<std::string> mirror_confirmed_by;
  Instant created_at;
  Instant updated_at;
  std::optional<Instant> mirror_confirmed_at;
  std::optional<Instant> mirror_extra_a;  // two further instants, carried over by every save
  std::optional<Instant> mirror_extra_b;
  Platform platform = Platform::kSlack;
  MirrorScope mirror_scope = MirrorScope::kRukThreads;
  friend bool operator==(const ChatBindingRecord&, const ChatBindingRecord&) = default;
};

// Kept per platform user of an installation; the first two fields are the key.
struct ChatPlatformUserRecord {
  std::string installation_id;
  std::string platform_user_id;
  std::string text_a;
  std::string text_b;
  std::optional<std::string> optional_a;
  std::optional<std::string> optional_b;
  std::optional<std::string> optional_c;
  std::optional<std::string> optional_d;
  std::optional<std::string> optional_e;
  Instant at;
  friend bool operator==(const ChatPlatformUserRecord&, const ChatPlatformUserRecord&) = default;
};

// Claim values: the second text names the holder.
struct PlatformWorkspaceClaim {
  std::string organisation_id;
  std::string installation_id;
  friend bool operator==(const PlatformWorkspaceClaim&, const PlatformWorkspaceClaim&) = default;
};

struct PlatformUserClaim {
  std::string organisation_id;
  std::string link_id;
  std::string user_id;
  friend bool operator==(const PlatformUserClaim&, const PlatformUserClaim&) = default;
};

struct PlatformChannelClaim {
  std::string organisation_id;
  std::string binding_id;
  std::string workspace_id;
  friend bool operator==(const PlatformChannelClaim&, const PlatformChannelClaim&) = default;
};

// The first writer of a thread key keeps it.
struct PlatformThreadClaim {
  std::string thread_key;  // "platform:workspace:channel:thread", the thread part empty outside threads
  std::string text_a;
  std::string text_b;
  std::string text_c;
  friend bool operator==(const PlatformThreadClaim&, const PlatformThreadClaim&) = default;
};

// "slack:T1", "teams:tenant:user", ...: the platform's name and the ids, joined by colons.
[[nodiscard]] inline std::string platform_key(Platform platform, std::string_view first,
                                              std::optional<std::string_view> second = std::nullopt) {
  std::string key(to_text(platform));
  key += ':';
  key += first;
  if (second) {
    key += ':';
    key += *second;
  }
  return key;
}

}  // namespace ruk::store
