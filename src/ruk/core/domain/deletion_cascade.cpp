#include "ruk/core/domain/deletion_cascade.hpp"

#include "ruk/base/json.hpp"
#include "ruk/core/domain/space_deletion.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/store/job_store.hpp"
#include "ruk/core/store/people_store.hpp"
#include "ruk/core/store/turn_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::domain {

namespace {

bool is_open(FlowRunStatus status) {
  return status == FlowRunStatus::kQueued || status == FlowRunStatus::kRunning || status == FlowRunStatus::kWaiting;
}

bool unfinished(store::JobStatus status) {
  return status == store::JobStatus::kQueued || status == store::JobStatus::kRunning;
}

// A code run started for the space: "code.run" or "code.run.reached" whose payload names the
// space as its workspace_id.
bool is_space_code_run(const store::JobRecord& job, const std::string& workspace_id) {
  if (job.job_type != "code.run" && job.job_type != "code.run.reached") return false;
  auto payload = json::parse(job.payload);
  if (!payload || !payload->is_object()) return false;
  const auto* space = payload->as_object().if_contains("workspace_id");
  return space && space->is_string() && space->as_string() == workspace_id;
}

void cancel_quietly(const jobs::JobQueue& queue, const std::string& job_id) { (void)jobs::cancel_job(queue, job_id); }

// The space's conversations, from the organisation's listing in ascending id order.
SpaceResult<std::vector<store::ConversationRecord>> space_conversations(const SpaceServices& services,
                                                                        const std::string& organisation_id,
                                                                        const std::string& workspace_id) {
  std::vector<store::ConversationRecord> kept;
  store::PageRequest page{std::nullopt, kCascadePage};
  for (;;) {
    auto listed =
        RUK_TRY(from_store(services.stores.people_store->list_organisation_conversations(organisation_id, page)));
    for (auto& conversation : listed.items) {
      if (conversation.workspace_id == workspace_id) kept.push_back(std::move(conversation));
    }
    if (!listed.next_cursor) return kept;
    page.cursor = listed.next_cursor;
  }
}

// The share spaces made from the space, as stored now (those whose record is gone are skipped).
SpaceResult<std::vector<store::WorkspaceRecord>> share_spaces_of(const SpaceServices& services,
                                                                 const store::WorkspaceRecord& space) {
  std::vector<store::WorkspaceRecord> found;
  for (const auto& share : RUK_TRY(services.neighbours->list_share_spaces(space.organisation_id))) {
    if (share.parent_workspace_id != space.id) continue;
    auto record = RUK_TRY(
        from_store(services.stores.workspace_store->get_workspace(space.organisation_id, share.workspace_id)));
    if (record) found.push_back(std::move(*record));
  }
  return found;
}

}  // namespace

SpaceResult<void> stop_space_agent_work(const SpaceServices& services, const std::string& organisation_id,
                                        const std::string& workspace_id) {
  if (!services.jobs) return {};
  const jobs::JobQueue& queue = *services.jobs;
  const Instant now = services.now();

  for (const auto& conversation : RUK_TRY(space_conversations(services, organisation_id, workspace_id))) {
    std::vector<std::string> to_cancel;
    auto turn = RUK_TRY(
        from_store(services.stores.turn_store->get_conversation_turn(organisation_id, conversation.id)));
    if (turn && unfinished(turn->status) && !turn->job_id.empty()) to_cancel.push_back(turn->job_id);
    auto session = RUK_TRY(services.neighbours->get_sandbox_session(organisation_id, conversation.id));
    if (session && (session->status == "starting" || session->status == "ready") && session->expires_at > now &&
        session->job_id) {
      to_cancel.push_back(*session->job_id);
    }
    for (const auto& job_id : to_cancel) cancel_quietly(queue, job_id);
  }

  store::PageRequest page{std::nullopt, kCascadePage};
  for (;;) {
    auto members =
        RUK_TRY(from_store(services.stores.workspace_store->list_members(organisation_id, workspace_id, page)));
    for (const auto& member : members.items) {
      const auto jobs = RUK_TRY(from_store(
          services.stores.job_store->list_jobs_by_creator(organisation_id, member.user_id, kJobsPerMember)));
      for (const auto& job : jobs) {
        if (unfinished(job.status) && is_space_code_run(job, workspace_id)) cancel_quietly(queue, job.id);
      }
    }
    if (!members.next_cursor) return {};
    page.cursor = members.next_cursor;
  }
}

SpaceResult<void> cancel_space_flow_runs(const SpaceServices& services, const std::string& organisation_id,
                                         const std::string& workspace_id, const std::string& acting_user_id) {
  for (const auto& flow : RUK_TRY(services.neighbours->list_flows(organisation_id))) {
    if (flow.workspace_id != workspace_id) continue;
    // The walk continues after the exact (time, run id) of the last run read, so runs that share a
    // time stamp are neither skipped nor read twice.
    std::optional<FlowRunCursor> after;
    for (;;) {
      auto page = RUK_TRY(services.neighbours->list_flow_runs(organisation_id, flow.id, after, kCascadePage));
      for (const auto& run : page.items) {
        if (is_open(run.status)) (void)services.neighbours->cancel_flow_run(organisation_id, run.run_id, acting_user_id);
      }
      if (!page.more || page.items.empty()) break;
      after = FlowRunCursor{page.items.back().at, page.items.back().run_id};
    }
  }
  return {};
}

SpaceResult<void> cascade_space_deletion(const SpaceServices& services, const store::WorkspaceRecord& space,
                                         const std::string& acting_user_id) {
  const std::string& organisation_id = space.organisation_id;
  RUK_CHECK(services.neighbours->unbind_space_channels(organisation_id, space.id, "workspace_deleted"));
  RUK_CHECK(services.neighbours->refresh_app_instances(organisation_id, space.id, "workspace_deleted"));
  RUK_CHECK(stop_space_agent_work(services, organisation_id, space.id));
  RUK_CHECK(cancel_space_flow_runs(services, organisation_id, space.id, acting_user_id));
  for (const auto& share : RUK_TRY(share_spaces_of(services, space))) {
    auto marked = RUK_TRY(mark_space_deleted(services, share, acting_user_id, std::nullopt, services.now()));
    if (!marked) return fail(SpaceError::internal("share space " + share.id + " kept changing while it was deleted"));
    RUK_CHECK(cascade_space_deletion(services, *marked, acting_user_id));
  }
  return {};
}

}  // namespace ruk::domain
