#include "ruk/core/keys/actor_work.hpp"

#include <array>

#include <boost/json.hpp>

#include "ruk/base/json.hpp"

namespace ruk::keys {
namespace {

// A text member of the job's JSON payload; empty when absent or not a text.
std::string payload_text(const std::string& payload, std::string_view key) {
  auto doc = ruk::json::parse(payload);
  if (!doc || !doc->is_object()) return {};
  const boost::json::value* v = doc->as_object().if_contains(key);
  if (v == nullptr || !v->is_string()) return {};
  return std::string(v->get_string());
}

}  // namespace

bool is_actor_work_kind(std::string_view job_type) {
  constexpr std::array<std::string_view, 7> kKinds = {"agent.turn",  "agent.workspace_turn", "code.run",
                                                      "code.run.reached", "sandbox.app", "sandbox.session",
                                                      "sandbox.agent_session"};
  for (std::string_view k : kKinds) {
    if (k == job_type) return true;
  }
  return false;
}

bool is_code_run_kind(std::string_view job_type) { return job_type == "code.run" || job_type == "code.run.reached"; }

void cancel_actor_work(const ActorWorkServices& services, const std::string& organisation_id,
                       const std::string& actor_id, const Clock& clock) {
  if (!services.list_jobs_by_creator) return;
  auto jobs = services.list_jobs_by_creator(organisation_id, actor_id, kActorWorkListLimit);
  if (!jobs) return;
  for (const store::JobRecord& job : *jobs) {
    const bool unfinished = job.status == store::JobStatus::kQueued || job.status == store::JobStatus::kRunning;
    if (!unfinished || !is_actor_work_kind(job.job_type)) continue;
    if (job.job_type == "sandbox.app") {
      if (services.request_app_instance_stop) {
        services.request_app_instance_stop(organisation_id, payload_text(job.payload, "instance_id"),
                                           kOwnerDeactivatedReason);
      }
      continue;
    }
    if (!services.cancel_job || !services.cancel_job(job.id)) continue;
    if (is_code_run_kind(job.job_type) && job.status == store::JobStatus::kQueued && services.cancel_queued_code_run) {
      services.cancel_queued_code_run(organisation_id, payload_text(job.payload, "workspace_id"), job.id,
                                      clock.now().truncated_to_millis());
    }
  }
}

}  // namespace ruk::keys
