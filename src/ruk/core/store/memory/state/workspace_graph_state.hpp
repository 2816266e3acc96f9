// The space-graph area of the memory store's state: connections between spaces, and the reach
// index that access checks read. The reach index is its own map: entries written into a space
// through a connection (the file area's connection writes) never grant reach. Guarded by the
// store's mutex.
#pragma once

#include <map>
#include <string>
#include <tuple>

#include "ruk/core/store/records/workspace_graph_records.hpp"

namespace ruk::store::memory {

struct WorkspaceGraphState {
  // (organisation, from space, to space)
  std::map<std::tuple<std::string, std::string, std::string>, WorkspaceConnectionRecord> connections;
  // (organisation, subject, via space, reached space); no operation of the system writes it yet
  std::map<std::tuple<std::string, std::string, std::string, std::string>, SpaceReachEntry> reach;
};

}  // namespace ruk::store::memory
