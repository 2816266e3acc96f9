// The approval of one app of a space: the snapshot of the app that was approved, by whom and when.
// Value type.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"

namespace ruk::store {

struct AppApprovalRecord {
  std::string organisation_id;
  std::string workspace_id;
  std::string app_id;
  std::string hash;           // of the approved snapshot
  std::string snapshot_json;  // the approved app snapshot
  std::string approved_by;
  std::vector<std::string> approved_parts;  // the parts that called for a space admin
  std::optional<std::string> from_message;  // the ask's message, when approved from a conversation
  std::optional<Instant> created_at;        // the app's first approval
  bool last_editor = false;
  Instant approved_at;
  friend bool operator==(const AppApprovalRecord&, const AppApprovalRecord&) = default;
};

}  // namespace ruk::store
