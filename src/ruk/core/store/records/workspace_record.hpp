// The stored space and the record of its deletion while it can still be restored. Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

enum class WorkspaceStatus { kActive, kArchived };
RUK_STORE_ENUM_WORDS(WorkspaceStatus, std::string_view("active"), std::string_view("archived"));

struct WorkspaceDeletion {
  Instant deleted_at;
  std::string deleted_by;
  Instant purge_after;
  bool active_before = false;
  friend bool operator==(const WorkspaceDeletion&, const WorkspaceDeletion&) = default;
};
RUK_DESCRIBE_RECORD(WorkspaceDeletion, deleted_at, deleted_by, purge_after, active_before);

struct WorkspaceRecord {
  std::string organisation_id;
  std::string id;
  std::string name;
  std::string description;
  std::string colour;
  bool is_default = false;
  bool auto_join = false;
  WorkspaceStatus status = WorkspaceStatus::kActive;
  std::int64_t revision = 0;
  std::string created_by;
  Instant created_at;
  Instant updated_at;
  std::optional<Instant> archived_at;
  std::optional<std::string> time_zone;
  std::optional<WorkspaceDeletion> deletion;
  friend bool operator==(const WorkspaceRecord&, const WorkspaceRecord&) = default;
};
RUK_DESCRIBE_RECORD(WorkspaceRecord, organisation_id, id, name, description, colour, is_default, auto_join, status,
                    revision, created_by, created_at, updated_at, archived_at, time_zone, deletion);

}  // namespace ruk::store
