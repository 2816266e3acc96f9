// Work in progress around files: trash entries, pending scans and pending objects. Value types.
#pragma once

#include <cstdint>
#include <string>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/records/entry_kind.hpp"

namespace ruk::store {

struct TrashRecord {
  std::string organisation_id;
  std::string workspace_id;
  Instant trashed_at;
  std::string id;
  EntryKind kind = EntryKind::kFile;
  std::string name;
  std::string original_parent_id;
  std::string trashed_by;
  Instant purge_after;
  friend bool operator==(const TrashRecord&, const TrashRecord&) = default;
};
RUK_DESCRIBE_RECORD(TrashRecord, organisation_id, workspace_id, trashed_at, id, kind, name, original_parent_id,
                    trashed_by, purge_after);

struct PendingScan {
  std::string organisation_id;
  std::string workspace_id;
  std::string file_id;
  std::int32_t version = 0;
  std::string version_id;
  Instant created_at;
  friend bool operator==(const PendingScan&, const PendingScan&) = default;
};
RUK_DESCRIBE_RECORD(PendingScan, organisation_id, workspace_id, file_id, version, version_id, created_at);

struct PendingObject {
  std::string object_key;
  std::string organisation_id;
  Instant created_at;
  friend bool operator==(const PendingObject&, const PendingObject&) = default;
};
RUK_DESCRIBE_RECORD(PendingObject, object_key, organisation_id, created_at);

}  // namespace ruk::store
