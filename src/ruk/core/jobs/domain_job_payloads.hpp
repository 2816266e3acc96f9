// The payloads other areas store with their jobs ("chat.post", "chat.teams_install",
// "chat.uninstall", "images.reclaim", "images.reclaim_avatar", "sandbox.environment_build",
// "asks.expire", "sandbox.app"), written as JSON objects with their keys in ascending byte order
// and absent texts as null, and the enqueue options each kind is stored with.
// Plain values and pure functions, except the enqueue helpers (see job_queue.hpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/json/value.hpp>

#include "ruk/base/time.hpp"
#include "ruk/core/jobs/job_queue.hpp"

namespace ruk::jobs {

// What a domain operation answers when it needs the job queue and the process has none.
inline constexpr std::string_view kJobQueueNotConfigured = "the job queue isn't configured";

enum class ChatPlatform : std::uint8_t { kSlack, kTeams };

struct ChatTarget {
  ChatPlatform platform = ChatPlatform::kSlack;
  std::string installation_id;
  std::string platform_workspace_id;
  std::string channel_id;
  std::optional<std::string> thread_root;
  std::optional<std::string> teams_service_url;
};

namespace notice {
// Notices that carry nothing but their kind.
enum class Plain : std::uint8_t {
  kUnlinked,
  kDeactivated,
  kNotInstalled,
  kUnboundChannel,
  kChannelUnbound,
  kNotThreadOwner,
  kRunInProgress,
  kChannelFilesUnsupported,
  kNoWorkspace,
  kWelcome,
  kHowToBind,
};
struct LinkRequired { std::string url; Instant expires_at; };
struct BindRequest { std::string url; Instant expires_at; };
struct Linked { std::string ruk_user_name; };
struct NotMember { std::string workspace_name; };
struct ChannelBound { std::string workspace_name; };
struct OnlyOwnerCanConfirm { std::string owner_name; };
struct FileRejected { std::string name; std::string reason; };
struct AgentOption { std::string id; std::string name; };
struct WorkspaceOption { std::string workspace_id; std::string name; std::vector<AgentOption> agents; };
struct ChooseWorkspace { std::vector<WorkspaceOption> options; };
struct Error { std::string code; };
struct Notification {
  std::string notification_kind;
  std::string workspace_name;
  std::optional<std::string> workflow_name;
  std::optional<std::string> failure_code;
  std::uint32_t count = 0;
  std::string url;
};
struct Digest { std::uint32_t unread_count = 0; std::string url; };
}  // namespace notice

using ChatNotice = std::variant<notice::Plain, notice::LinkRequired, notice::BindRequest, notice::Linked,
                                notice::NotMember, notice::ChannelBound, notice::OnlyOwnerCanConfirm,
                                notice::FileRejected, notice::ChooseWorkspace, notice::Error, notice::Notification,
                                notice::Digest>;

struct ChatPostPayload {
  std::string organisation_id;
  ChatTarget target;
  std::optional<std::string> private_to;
  ChatNotice notice;
  std::optional<std::string> update_message_id;
  std::optional<std::string> locale;
};

struct ChatTeamsInstallPayload {
  std::optional<std::string> organisation_id;
  std::optional<std::string> installation_id;
  bool full = false;
  std::string trigger;  // "daily" marks the daily run
  std::vector<std::string> members;
  std::optional<std::string> team;
};

struct ChatUninstallPayload {
  std::string organisation_id;
  std::string installation_id;
  ChatPlatform platform = ChatPlatform::kSlack;
  std::string platform_workspace_id;
  std::optional<std::string> sealed_token;
  bool revoke = false;
};

enum class ReclaimedImage : std::uint8_t { kLogo, kAvatar };

struct ImageReclaimPayload {
  ReclaimedImage kind = ReclaimedImage::kLogo;
  std::string organisation_id;
  std::string image;  // "<id>.<png|jpg|webp|svg>"
  Instant due_at;
};

struct SandboxEnvironmentBuildPayload {
  std::string organisation_id;
  std::string environment_id;
  std::string build_id;
  std::uint32_t version = 0;
  std::string principal_id;
};

struct AskExpirePayload {
  std::string organisation_id;
  std::string ask_id;
};

struct SandboxAppPayload {
  std::string organisation_id;
  std::string workspace_id;
  std::string app_id;
  std::string instance_id;
  std::int32_t generation = 0;
  std::string snapshot_hash;
  std::string principal_id;
  std::string started_by;
  std::string tier;
};

[[nodiscard]] boost::json::value to_json(const ChatPostPayload& payload);
[[nodiscard]] boost::json::value to_json(const ChatTeamsInstallPayload& payload);
[[nodiscard]] boost::json::value to_json(const ChatUninstallPayload& payload);
[[nodiscard]] boost::json::value to_json(const ImageReclaimPayload& payload);
[[nodiscard]] boost::json::value to_json(const SandboxEnvironmentBuildPayload& payload);
[[nodiscard]] boost::json::value to_json(const AskExpirePayload& payload);
[[nodiscard]] boost::json::value to_json(const SandboxAppPayload& payload);

// De-duplication keys.
[[nodiscard]] std::string chat_bound_key(std::string_view binding_request_id);
[[nodiscard]] std::string chat_linked_key(std::string_view linking_flow_id);
[[nodiscard]] std::string chat_uninstall_key(std::string_view installation_id);
[[nodiscard]] std::string ask_expire_key(std::string_view ask_id);
// "teams-install:<installation>:<trigger>:<suffix>": the UTC day for the daily run (one per day),
// else the caller's run id, else a new UUID v7 (every call a new job).
[[nodiscard]] std::string teams_install_key(std::string_view installation_id, std::string_view trigger,
                                            const std::optional<std::string>& run_id, Instant now);

// The time until `due_at` (0 once passed), at most half the queue's retention, so a reclaim never
// starts later than half the time its row is kept.
[[nodiscard]] std::chrono::nanoseconds image_reclaim_delay(Instant due_at, Instant now, store::Ttl retention);
// The time until the ask expires, 0 once it has.
[[nodiscard]] std::chrono::nanoseconds ask_expire_delay(Instant expires_at, Instant now);
// The configured duration plus 5,400 s, saturating.
[[nodiscard]] std::chrono::nanoseconds environment_build_timeout(std::chrono::nanoseconds configured);

// Enqueue helpers with each kind's options. A null queue stores nothing and answers none.
using OptionalEnqueued = Result<std::optional<EnqueuedJob>, EnqueueError>;
[[nodiscard]] OptionalEnqueued enqueue_chat_post(const JobQueue* queue, const ChatPostPayload& payload,
                                                 std::optional<std::string> idempotency_key);
[[nodiscard]] OptionalEnqueued enqueue_teams_install(const JobQueue* queue, const ChatTeamsInstallPayload& payload,
                                                     const std::optional<std::string>& run_id,
                                                     std::optional<std::chrono::nanoseconds> delay);
// Stores a job only for a Slack installation.
[[nodiscard]] OptionalEnqueued enqueue_chat_uninstall(const JobQueue* queue, const ChatUninstallPayload& payload);
[[nodiscard]] OptionalEnqueued enqueue_image_reclaim(const JobQueue* queue, const ImageReclaimPayload& payload);
[[nodiscard]] OptionalEnqueued enqueue_environment_build(const JobQueue* queue,
                                                         const SandboxEnvironmentBuildPayload& payload,
                                                         std::chrono::nanoseconds configured_timeout);
[[nodiscard]] OptionalEnqueued enqueue_ask_expiry(const JobQueue* queue, const AskExpirePayload& payload,
                                                  Instant expires_at);

}  // namespace ruk::jobs
