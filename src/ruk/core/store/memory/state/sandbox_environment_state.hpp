// The sandbox-environment area of the memory store's state: environments, their builds, versions
// and busy markers, and the queue of image removals. Guarded by the store's mutex.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ruk/core/store/records/sandbox_environment_records.hpp"

namespace ruk::store::memory {

using EnvironmentKey = std::pair<std::string, std::string>;  // (organisation, environment id)

struct SandboxEnvironmentState {
  std::map<EnvironmentKey, SandboxEnvironmentRecord> environments;
  std::map<EnvironmentKey, std::map<std::string, SandboxBuildRecord>> builds;  // by build id
  std::map<EnvironmentKey, std::map<std::uint32_t, EnvironmentVersionRecord>> versions;
  std::map<EnvironmentKey, std::string> busy_builds;  // the build an environment is busy with
  std::vector<ImageRemovalRecord> image_removals;     // in the order they were queued
};

}  // namespace ruk::store::memory
