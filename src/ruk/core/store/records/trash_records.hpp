// Work in progress around files: trash entries, pending scans and pending objects. Value types.
#pragma once

#include <cstdint>
#include <string>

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

struct PendingScan {
  std::string organisation_id;
  std::string workspace_id;
  std::string file_id;
  std::int32_t version = 0;
  std::string version_id;
  Instant created_at;
  friend bool operator==(const PendingScan&, const PendingScan&) = default;
};

struct PendingObject {
  std::string object_key;
  std::string organisation_id;
  Instant created_at;
  friend bool operator==(const PendingObject&, const PendingObject&) = default;
};

}  // namespace ruk::store
