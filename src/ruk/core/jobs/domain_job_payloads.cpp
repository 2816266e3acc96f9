#include "ruk/core/jobs/domain_job_payloads.hpp"

#include <algorithm>
#include <array>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "ruk/base/ids.hpp"

namespace ruk::jobs {
namespace {

namespace json = boost::json;

// Stored payloads list their keys in ascending byte order, nested objects included.
json::value sorted(json::value value) {
  if (value.is_array()) {
    for (json::value& element : value.as_array()) element = sorted(std::move(element));
    return value;
  }
  if (!value.is_object()) return value;
  std::vector<std::pair<std::string, json::value>> entries;
  for (auto& entry : value.as_object()) entries.emplace_back(std::string(entry.key()), sorted(std::move(entry.value())));
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  json::object out;
  for (auto& [key, v] : entries) out.emplace(key, std::move(v));
  return out;
}

json::value text_or_null(const std::optional<std::string>& text) {
  if (text) return json::value(*text);
  return nullptr;
}

std::string_view platform_name(ChatPlatform platform) { return platform == ChatPlatform::kSlack ? "slack" : "teams"; }

std::string timestamp(Instant t) { return format_rfc3339(t); }

constexpr std::array<std::string_view, 11> kPlainNotices = {
    "unlinked",         "deactivated",     "not_installed",      "unbound_channel",
    "channel_unbound",  "not_thread_owner", "run_in_progress",   "channel_files_unsupported",
    "no_workspace",     "welcome",          "how_to_bind"};

struct NoticeWriter {
  json::object operator()(notice::Plain p) const { return {{"kind", kPlainNotices[static_cast<std::size_t>(p)]}}; }
  json::object operator()(const notice::LinkRequired& n) const {
    return {{"kind", "link_required"}, {"url", n.url}, {"expires_at", timestamp(n.expires_at)}};
  }
  json::object operator()(const notice::BindRequest& n) const {
    return {{"kind", "bind_request"}, {"url", n.url}, {"expires_at", timestamp(n.expires_at)}};
  }
  json::object operator()(const notice::Linked& n) const { return {{"kind", "linked"}, {"ruk_user_name", n.ruk_user_name}}; }
  json::object operator()(const notice::NotMember& n) const {
    return {{"kind", "not_member"}, {"workspace_name", n.workspace_name}};
  }
  json::object operator()(const notice::ChannelBound& n) const {
    return {{"kind", "channel_bound"}, {"workspace_name", n.workspace_name}};
  }
  json::object operator()(const notice::OnlyOwnerCanConfirm& n) const {
    return {{"kind", "only_owner_can_confirm"}, {"owner_name", n.owner_name}};
  }
  json::object operator()(const notice::FileRejected& n) const {
    return {{"kind", "file_rejected"}, {"name", n.name}, {"reason", n.reason}};
  }
  json::object operator()(const notice::ChooseWorkspace& n) const {
    json::array options;
    for (const notice::WorkspaceOption& option : n.options) {
      json::array agents;
      for (const notice::AgentOption& agent : option.agents) agents.push_back(json::object{{"id", agent.id}, {"name", agent.name}});
      options.push_back(json::object{{"workspace_id", option.workspace_id}, {"name", option.name}, {"agents", std::move(agents)}});
    }
    return {{"kind", "choose_workspace"}, {"options", std::move(options)}};
  }
  json::object operator()(const notice::Error& n) const { return {{"kind", "error"}, {"code", n.code}}; }
  json::object operator()(const notice::Notification& n) const {
    return {{"kind", "notification"},          {"notification_kind", n.notification_kind},
            {"workspace_name", n.workspace_name}, {"workflow_name", text_or_null(n.workflow_name)},
            {"failure_code", text_or_null(n.failure_code)}, {"count", n.count},
            {"url", n.url}};
  }
  json::object operator()(const notice::Digest& n) const {
    return {{"kind", "digest"}, {"unread_count", n.unread_count}, {"url", n.url}};
  }
};

OptionalEnqueued enqueue_with(const JobQueue* queue, std::string_view kind, json::value payload,
                              const EnqueueOptions& options) {
  if (queue == nullptr) return std::optional<EnqueuedJob>{};
  auto job = enqueue_job(*queue, kind, std::move(payload), options);
  if (!job) return fail(std::move(job.error()));
  return std::optional<EnqueuedJob>(std::move(*job));
}

std::chrono::nanoseconds non_negative(std::chrono::nanoseconds d) { return std::max(d, std::chrono::nanoseconds::zero()); }

}  // namespace

json::value to_json(const ChatPostPayload& p) {
  json::object target{{"platform", platform_name(p.target.platform)},
                      {"installation_id", p.target.installation_id},
                      {"platform_workspace_id", p.target.platform_workspace_id},
                      {"channel_id", p.target.channel_id},
                      {"thread_root", text_or_null(p.target.thread_root)},
                      {"teams_service_url", text_or_null(p.target.teams_service_url)}};
  return sorted(json::object{{"organisation_id", p.organisation_id},
                             {"target", std::move(target)},
                             {"private_to", text_or_null(p.private_to)},
                             {"notice", std::visit(NoticeWriter{}, p.notice)},
                             {"update_message_id", text_or_null(p.update_message_id)},
                             {"locale", text_or_null(p.locale)}});
}

json::value to_json(const ChatTeamsInstallPayload& p) {
  json::array members;
  for (const std::string& m : p.members) members.push_back(json::value(m));
  return sorted(json::object{{"organisation_id", text_or_null(p.organisation_id)},
                             {"installation_id", text_or_null(p.installation_id)},
                             {"full", p.full},
                             {"trigger", p.trigger},
                             {"members", std::move(members)},
                             {"team", text_or_null(p.team)}});
}

json::value to_json(const ChatUninstallPayload& p) {
  return sorted(json::object{{"organisation_id", p.organisation_id},
                             {"installation_id", p.installation_id},
                             {"platform", platform_name(p.platform)},
                             {"platform_workspace_id", p.platform_workspace_id},
                             {"sealed_token", text_or_null(p.sealed_token)},
                             {"revoke", p.revoke}});
}

json::value to_json(const ImageReclaimPayload& p) {
  return sorted(json::object{{"kind", p.kind == ReclaimedImage::kLogo ? "logo" : "avatar"},
                             {"organisation_id", p.organisation_id},
                             {"image", p.image},
                             {"due_at", timestamp(p.due_at)}});
}

json::value to_json(const SandboxEnvironmentBuildPayload& p) {
  return sorted(json::object{{"organisation_id", p.organisation_id},
                             {"environment_id", p.environment_id},
                             {"build_id", p.build_id},
                             {"version", p.version},
                             {"principal_id", p.principal_id}});
}

json::value to_json(const AskExpirePayload& p) {
  return sorted(json::object{{"organisation_id", p.organisation_id}, {"ask_id", p.ask_id}});
}

json::value to_json(const SandboxAppPayload& p) {
  return sorted(json::object{{"organisation_id", p.organisation_id},
                             {"workspace_id", p.workspace_id},
                             {"app_id", p.app_id},
                             {"instance_id", p.instance_id},
                             {"generation", p.generation},
                             {"snapshot_hash", p.snapshot_hash},
                             {"principal_id", p.principal_id},
                             {"started_by", p.started_by},
                             {"tier", p.tier}});
}

std::string chat_bound_key(std::string_view id) { return fmt::format("chat-bound:{}", id); }
std::string chat_linked_key(std::string_view id) { return fmt::format("chat-linked:{}", id); }
std::string chat_uninstall_key(std::string_view id) { return fmt::format("chat-uninstall:{}", id); }
std::string ask_expire_key(std::string_view id) { return fmt::format("ask-expire:{}", id); }

std::string teams_install_key(std::string_view installation_id, std::string_view trigger,
                              const std::optional<std::string>& run_id, Instant now) {
  const std::string suffix = trigger == "daily" ? created_day(now) : run_id ? *run_id : new_uuid_v7_string();
  return fmt::format("teams-install:{}:{}:{}", installation_id, trigger, suffix);
}

std::chrono::nanoseconds image_reclaim_delay(Instant due_at, Instant now, store::Ttl retention) {
  return std::min(non_negative(due_at.since(now)), non_negative(retention) / 2);
}

std::chrono::nanoseconds ask_expire_delay(Instant expires_at, Instant now) { return non_negative(expires_at.since(now)); }

std::chrono::nanoseconds environment_build_timeout(std::chrono::nanoseconds configured) {
  constexpr std::chrono::nanoseconds extra = std::chrono::seconds{5400};
  if (configured > std::chrono::nanoseconds::max() - extra) return std::chrono::nanoseconds::max();
  return configured + extra;
}

OptionalEnqueued enqueue_chat_post(const JobQueue* queue, const ChatPostPayload& payload,
                                   std::optional<std::string> idempotency_key) {
  EnqueueOptions options;
  options.organisation_id = payload.organisation_id;
  options.idempotency_key = std::move(idempotency_key);
  return enqueue_with(queue, "chat.post", to_json(payload), options);
}

OptionalEnqueued enqueue_teams_install(const JobQueue* queue, const ChatTeamsInstallPayload& payload,
                                       const std::optional<std::string>& run_id,
                                       std::optional<std::chrono::nanoseconds> delay) {
  EnqueueOptions options;
  options.organisation_id = payload.organisation_id;
  options.idempotency_key = teams_install_key(payload.installation_id.value_or(""), payload.trigger, run_id, now());
  options.delay = delay;
  return enqueue_with(queue, "chat.teams_install", to_json(payload), options);
}

OptionalEnqueued enqueue_chat_uninstall(const JobQueue* queue, const ChatUninstallPayload& payload) {
  if (payload.platform != ChatPlatform::kSlack) return std::optional<EnqueuedJob>{};
  EnqueueOptions options;
  options.organisation_id = payload.organisation_id;
  options.idempotency_key = chat_uninstall_key(payload.installation_id);
  return enqueue_with(queue, "chat.uninstall", to_json(payload), options);
}

OptionalEnqueued enqueue_image_reclaim(const JobQueue* queue, const ImageReclaimPayload& payload) {
  if (queue == nullptr) return std::optional<EnqueuedJob>{};
  EnqueueOptions options;
  options.organisation_id = payload.organisation_id;
  options.delay = image_reclaim_delay(payload.due_at, now(), queue->retention);
  return enqueue_with(queue, payload.kind == ReclaimedImage::kLogo ? "images.reclaim" : "images.reclaim_avatar",
                      to_json(payload), options);
}

OptionalEnqueued enqueue_environment_build(const JobQueue* queue, const SandboxEnvironmentBuildPayload& payload,
                                           std::chrono::nanoseconds configured_timeout) {
  EnqueueOptions options;
  options.id = payload.build_id;
  options.organisation_id = payload.organisation_id;
  options.created_by = payload.principal_id;
  options.resource_id = payload.environment_id;
  options.timeout = environment_build_timeout(configured_timeout);
  return enqueue_with(queue, "sandbox.environment_build", to_json(payload), options);
}

OptionalEnqueued enqueue_ask_expiry(const JobQueue* queue, const AskExpirePayload& payload, Instant expires_at) {
  EnqueueOptions options;
  options.organisation_id = payload.organisation_id;
  options.resource_id = payload.ask_id;
  options.idempotency_key = ask_expire_key(payload.ask_id);
  options.delay = ask_expire_delay(expires_at, now());
  return enqueue_with(queue, "asks.expire", to_json(payload), options);
}

}  // namespace ruk::jobs
