// Stopping the unfinished work an actor started in an organisation (agent turns, code runs,
// sandbox sessions, running apps) when a service identity is disabled or deleted, or a person
// leaves. Best effort: every failure is dropped. Safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/job_record.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::keys {

inline constexpr std::uint64_t kActorWorkListLimit = 500;
inline constexpr std::string_view kOwnerDeactivatedReason = "owner_deactivated";

[[nodiscard]] bool is_actor_work_kind(std::string_view job_type);
[[nodiscard]] bool is_code_run_kind(std::string_view job_type);

// What the step needs of the job queue and the sandbox store. Without a job queue
// (`list_jobs_by_creator` empty) nothing happens.
struct ActorWorkServices {
  std::function<store::StoreResult<std::vector<store::JobRecord>>(const std::string& organisation_id,
                                                                 const std::string& actor_id, std::uint64_t limit)>
      list_jobs_by_creator;
  std::function<bool(const std::string& job_id)> cancel_job;  // false when the cancellation failed
  std::function<void(const std::string& organisation_id, const std::string& instance_id, std::string_view reason)>
      request_app_instance_stop;
  // Marks the code run of a queued job cancelled (with its finish time) when it is still queued.
  std::function<void(const std::string& organisation_id, const std::string& workspace_id, const std::string& job_id,
                     Instant finished_at)>
      cancel_queued_code_run;
};

void cancel_actor_work(const ActorWorkServices& services, const std::string& organisation_id,
                       const std::string& actor_id, const Clock& clock = system_clock());

}  // namespace ruk::keys
