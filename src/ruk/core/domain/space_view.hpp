// The space as an operation answers it to its caller (`Workspace`): the stored record with the
// member count, the caller's role, the self-joins of the last 30 days (for those who may see the
// space's details), the share-link origin of a share space and the effective time zone.
// Reads the stores; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/domain/caller.hpp"
#include "ruk/core/domain/space_access.hpp"
#include "ruk/core/domain/space_services.hpp"

namespace ruk::domain {

inline constexpr std::string_view kDefaultTimeZone = "Europe/Berlin";

struct ShareInfo {
  std::string parent_workspace_id;
  std::string parent_workspace_name;
  std::string app_id;
  std::string app_name;
  std::string link_id;
  std::string service_identity_id;
  friend bool operator==(const ShareInfo&, const ShareInfo&) = default;
};

struct RecentAdminJoin {
  std::string user_id;
  std::string display_name;  // empty when the person's record is gone
  Instant joined_at;
  store::WorkspaceRole workspace_role = store::WorkspaceRole::kViewer;
  friend bool operator==(const RecentAdminJoin&, const RecentAdminJoin&) = default;
};

// Fields in the order the API writes them.
struct WorkspaceView {
  std::string id;
  std::string organisation_id;
  std::string name;
  std::string description;
  std::string colour;
  bool is_default = false;
  store::WorkspaceStatus status = store::WorkspaceStatus::kActive;
  bool auto_join = false;
  std::uint32_t member_count = 0;
  std::optional<store::WorkspaceRole> my_role;
  bool content_access = false;
  bool managed_by_organisation = false;
  std::optional<ShareInfo> share;
  std::vector<RecentAdminJoin> recent_admin_joins;
  std::string time_zone;
  std::uint64_t revision = 0;
  std::string created_by;
  Instant created_at;
  Instant updated_at;
  friend bool operator==(const WorkspaceView&, const WorkspaceView&) = default;
};

[[nodiscard]] SpaceResult<WorkspaceView> workspace_view(const SpaceServices& services, const AccessibleSpace& space);

// The space as the caller may `view` it (404 for a space that is missing, deleted or out of reach).
[[nodiscard]] SpaceResult<WorkspaceView> get_space(const SpaceServices& services, const Caller& caller,
                                                   const std::string& organisation_id, const std::string& workspace_id);

// The parent's current name when it can be read, else the name kept with the share space.
[[nodiscard]] ShareInfo share_info_view(const ShareSpace& share, const std::optional<store::WorkspaceRecord>& parent);

// The canonical IANA name of the trimmed zone, or Europe/Berlin when unset or unknown.
[[nodiscard]] std::string effective_time_zone(const std::optional<std::string>& zone);

}  // namespace ruk::domain
