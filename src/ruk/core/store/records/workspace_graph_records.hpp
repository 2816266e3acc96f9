// Connections between spaces of one organisation, and the reach entries access checks consult.
// Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

enum class ConnectionPermission : std::uint8_t { kRead, kWrite, kReadWrite };
RUK_STORE_ENUM_WORDS(ConnectionPermission, std::string_view("read"), std::string_view("write"),
                     std::string_view("read_write"));

enum class ConnectionState : std::uint8_t { kRequested, kActive };
RUK_STORE_ENUM_WORDS(ConnectionState, std::string_view("requested"), std::string_view("active"));

// A connection from one space to another; the reverse direction is a record of its own.
struct WorkspaceConnectionRecord {
  std::string organisation_id;
  std::string from_workspace_id;
  std::string to_workspace_id;
  ConnectionPermission permission = ConnectionPermission::kRead;
  ConnectionState state = ConnectionState::kRequested;
  std::optional<ConnectionPermission> requested_permission;  // a higher one asked for while active
  std::optional<std::string> requested_by;
  std::optional<Instant> requested_at;
  std::optional<std::string> approved_by;
  std::optional<Instant> approved_at;
  std::uint64_t revision = 0;  // the writer sets the old value plus one; guarded writes compare it
  std::string created_by;
  Instant created_at;
  Instant updated_at;
  friend bool operator==(const WorkspaceConnectionRecord&, const WorkspaceConnectionRecord&) = default;
};

// One space a subject reaches through another, with the permission it gives.
struct SpaceReachEntry {
  std::string organisation_id;
  std::string subject_id;
  std::string via_workspace_id;
  std::string workspace_id;
  Instant created_at;
  ConnectionPermission permission = ConnectionPermission::kRead;
  friend bool operator==(const SpaceReachEntry&, const SpaceReachEntry&) = default;
};

}  // namespace ruk::store
