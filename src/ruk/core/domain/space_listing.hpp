// The lists of an organisation's spaces: the spaces a caller may see, a page at a time in
// creation order; the storage each space uses; and the deleted spaces awaiting their purge.
// Reads the stores afresh on every call; safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ruk/core/domain/caller.hpp"
#include "ruk/core/domain/space_deletion.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/domain/space_view.hpp"
#include "ruk/core/store/page.hpp"

namespace ruk::domain {

// The page a list operation answers, read only once the caller's access is established, so that
// someone without access never learns whether their cursor was valid.
using PageReader = std::function<SpaceResult<store::PageRequest>()>;

struct SpacePage {
  std::vector<WorkspaceView> items;
  std::optional<std::string> next_key;  // the id of the last space answered, when more follow
};

// listSpaces: every live space for the organisation's owners and admins and platform
// administrators, otherwise the caller's own; archived ones only when asked for; by id, strictly
// after the page's key. The caller's role comes from their memberships (none for a platform
// administrator of another organisation); no view carries recent admin joins.
[[nodiscard]] SpaceResult<SpacePage> list_spaces(const SpaceServices& services, const Caller& caller,
                                                 const std::string& organisation_id, bool include_archived,
                                                 const PageReader& read_page);

struct SpaceStorageUsage {
  std::string workspace_id;
  std::uint64_t used_bytes = 0;
  std::uint64_t versions = 0;
  friend bool operator==(const SpaceStorageUsage&, const SpaceStorageUsage&) = default;
};

struct StorageUsageView {
  std::uint64_t used_bytes = 0;
  std::vector<SpaceStorageUsage> workspaces;  // by space id
  friend bool operator==(const StorageUsageView&, const StorageUsageView&) = default;
};

// getStorageUsage, for the organisation's administrators: a total below zero counts as none.
[[nodiscard]] SpaceResult<StorageUsageView> storage_usage(const SpaceServices& services, const Caller& caller,
                                                          const std::string& organisation_id);

// listDeletedSpaces, for the organisation's own administrators: soonest purged first, then by id.
[[nodiscard]] SpaceResult<std::vector<DeletedWorkspaceView>> list_deleted_spaces(const SpaceServices& services,
                                                                                 const Caller& caller,
                                                                                 const std::string& organisation_id);

}  // namespace ruk::domain
