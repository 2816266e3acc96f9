// Spaces, their name index, members and the pending removal steps; storage usage, audit entries
// and data exports. Part of the memory store's state, guarded by its mutex.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/audit_record.hpp"
#include "ruk/core/store/records/data_export_record.hpp"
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

struct UsageCounters {
  std::int64_t bytes = 0;
  std::int64_t versions = 0;
};

struct LedgerState {
  std::map<SpaceKey, UsageCounters> storage_usage;
  std::map<std::string, AuditRecord> audit;  // by event id, across organisations
  std::map<std::pair<std::string, std::string>, DataExportRecord> data_exports;
};

}  // namespace ruk::store::memory
