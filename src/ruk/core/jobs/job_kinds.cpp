#include "ruk/core/jobs/job_kinds.hpp"

#include <algorithm>
#include <array>

namespace ruk::jobs {
namespace {

struct KindEntry {
  std::string_view kind;
  std::int64_t timeout_seconds;
  std::uint32_t max_attempts;
};

// Sorted by name so that the lookup is a binary search.
constexpr auto kKinds = std::to_array<KindEntry>({
    {"agent.turn", 3600, 1},
    {"agent.workspace_turn", 3600, 1},
    {"asks.expire", 120, 8},
    {"chat.action", 120, 8},
    {"chat.inbound", 300, 5},
    {"chat.mirror_out", 120, 8},
    {"chat.mirror_reconcile", 1800, 3},
    {"chat.post", 120, 8},
    {"chat.relay", 3900, 3},
    {"chat.teams_change", 120, 8},
    {"chat.teams_channel_change", 120, 8},
    {"chat.teams_install", 7200, 3},
    {"chat.uninstall", 120, 8},
    {"code.run", 2700, 3},
    {"code.run.reached", 2700, 3},
    {"collections.index_check", 3600, 5},
    {"collections.pending_sweep", 900, 5},
    {"collections.purge", 3600, 5},
    {"collections.reindex", 3600, 5},
    {"connector.cache_sweep", 300, 3},
    {"connector.delta", 300, 3},
    {"connector.fetch", 600, 8},
    {"connector.personal_access_sweep", 600, 25},
    {"connector.poll", 300, 3},
    {"conversation.queue_advance", 120, 8},
    {"conversations.backfill_participants", 600, 3},
    {"conversations.fold_shared_threads", 600, 3},
    {"conversations.retention", 1800, 3},
    {"email.send", 900, 8},
    {"file.prune_versions", 900, 5},
    {"file.purge", 1800, 5},
    {"file.scan", 600, 25},
    {"file.scan_sweep", 900, 5},
    {"gdpr.export", 1800, 3},
    {"identity.sync", 120, 3},
    {"model_credentials.pending_sweep", 900, 5},
    {"notifications.digest", 1800, 3},
    {"notifications.email", 60, 5},
    {"push.send", 60, 8},
    {"records.github_comment", 300, 8},
    {"records.github_fetch", 300, 8},
    {"records.github_reconcile", 60, 3},
    {"records.github_sync", 900, 5},
    {"records.github_write", 300, 8},
    {"retention.run", 900, 5},
    {"sandbox.agent_session", 18000, 5},
    {"sandbox.app", 18000, 5},
    {"sandbox.environment_build", 5400, 2},
    {"sandbox.pod_cleanup", 120, 25},
    {"sandbox.session", 18000, 5},
    {"sandbox_environments.pending_sweep", 900, 5},
    {"search.extract", 120, 3},
    {"share_workspaces.sweep", 900, 5},
    {"storage.orphan_sweep", 900, 5},
    {"trash.purge", 3600, 5},
    {"triggers.fire", 60, 3},
    {"users.erase", 900, 5},
    {"users.pending_sweep", 900, 5},
    {"workflows.code_summary", 300, 3},
    {"workflows.draft", 120, 1},
    {"workflows.draft.v2", 120, 1},
    {"workflows.repair", 60, 3},
    {"workspace.purge", 3600, 5},
});

constexpr std::array<std::string_view, 21> kFlowKinds = {
    "workflow.start",           "workflow.start.v2",        "workflow.start.v3",
    "workflow.step.code.v1",    "workflow.step.code.v2",    "workflow.step.code.v3",
    "workflow.step.agent.v1",   "workflow.step.agent.v2",   "workflow.step.agent.v3",
    "workflow.step.ask.v1",     "workflow.step.ask.v2",     "workflow.step.ask.v3",
    "workflow.step.post.v1",    "workflow.step.post.v2",    "workflow.step.post.v3",
    "workflow.step.action.v1",  "workflow.step.action.v2",  "workflow.step.action.v3",
    "workflow.step.record.v1",  "workflow.step.record.v2",  "workflow.step.record.v3",
};

constexpr JobKindLimits kFlowLimits{std::chrono::seconds{300}, 8};

constexpr bool sorted_by_kind() {
  for (std::size_t i = 1; i < kKinds.size(); ++i) {
    if (!(kKinds[i - 1].kind < kKinds[i].kind)) return false;
  }
  return true;
}
static_assert(sorted_by_kind(), "the kind table must stay sorted for its binary search");
static_assert(kKinds.size() + kFlowKinds.size() == 84);

bool valid_segment(std::string_view segment) {
  if (segment.empty() || segment == "high") return false;
  return std::all_of(segment.begin(), segment.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace

bool is_valid_job_kind(std::string_view kind) {
  if (kind.empty() || kind.size() > 64) return false;
  while (true) {
    const std::size_t dot = kind.find('.');
    if (!valid_segment(kind.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    kind.remove_prefix(dot + 1);
  }
}

std::optional<JobKindLimits> job_kind_limits(std::string_view kind) {
  const auto* it = std::lower_bound(kKinds.begin(), kKinds.end(), kind,
                                    [](const KindEntry& e, std::string_view k) { return e.kind < k; });
  if (it != kKinds.end() && it->kind == kind) {
    return JobKindLimits{std::chrono::seconds{it->timeout_seconds}, it->max_attempts};
  }
  if (std::find(kFlowKinds.begin(), kFlowKinds.end(), kind) != kFlowKinds.end()) return kFlowLimits;
  return std::nullopt;
}

}  // namespace ruk::jobs
