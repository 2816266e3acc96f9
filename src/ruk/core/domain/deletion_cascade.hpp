// What deleting a space sets off at once: its chat channels are released, its app instances
// stopped, its agent turns, sandbox sessions and code runs cancelled, its flow runs cancelled, and
// the share spaces made from it marked deleted in turn. It keeps the content for a restore. Every
// step acts only on what still acts, so running it again (the sweeper does, on every pass while
// the space waits for its purge) finishes what a failed run left and changes nothing else.
// Safe from any thread; no lock is held across store calls.
#pragma once

#include <cstdint>
#include <string>

#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/store/records/workspace_record.hpp"

namespace ruk::domain {

inline constexpr std::uint32_t kCascadePage = 100;
inline constexpr std::uint64_t kJobsPerMember = 500;

// The steps in order; the first error ends the cascade and is answered.
[[nodiscard]] SpaceResult<void> cascade_space_deletion(const SpaceServices& services,
                                                       const store::WorkspaceRecord& space,
                                                       const std::string& acting_user_id);

// Cancels the unfinished agent turns and live sandbox sessions of the space's conversations and
// the unfinished code runs its members started for it. Nothing without a job queue; a cancel that
// fails is dropped, a store failure while listing ends the step.
[[nodiscard]] SpaceResult<void> stop_space_agent_work(const SpaceServices& services,
                                                      const std::string& organisation_id,
                                                      const std::string& workspace_id);

// Cancels every open run of the space's flows through the flow engine, walking each flow's runs by
// (time, run id). A run that cannot be read or cancelled is left for the next run of the cascade.
[[nodiscard]] SpaceResult<void> cancel_space_flow_runs(const SpaceServices& services,
                                                       const std::string& organisation_id,
                                                       const std::string& workspace_id,
                                                       const std::string& acting_user_id);

}  // namespace ruk::domain
