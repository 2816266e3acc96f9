// Spaces, their name index, members and the pending removal steps in the memory store's state.
// Guarded by the store's lock.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/workspace_member_record.hpp"
#include "ruk/core/store/records/workspace_record.hpp"

namespace ruk::store::memory {

using SpaceKey = std::pair<std::string, std::string>;  // (organisation, space)

// A space marked deleted: its purge time and, once a delete began, that delete's events.
struct PendingDeletion {
  Instant purge_after;
  std::vector<OutboxEvent> saved_events;
};

struct WorkspaceState {
  std::map<SpaceKey, WorkspaceRecord> workspaces;
  std::map<std::pair<std::string, std::string>, std::string> names;  // (organisation, name key) -> space
  std::map<std::tuple<std::string, std::string, std::string>, WorkspaceMemberRecord> members;
  std::map<SpaceKey, PendingDeletion> deletions;
  std::map<SpaceKey, std::vector<OutboxEvent>> restores;  // the latest restore's events
};

}  // namespace ruk::store::memory
