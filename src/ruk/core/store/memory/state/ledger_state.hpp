// Storage usage per space, audit entries and data exports in the memory store's state. Guarded by
// the store's lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "ruk/core/store/records/audit_record.hpp"
#include "ruk/core/store/records/data_export_record.hpp"

namespace ruk::store::memory {

using SpaceKey = std::pair<std::string, std::string>;  // (organisation, space)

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
