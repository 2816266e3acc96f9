// The routes of spaces and their members: listing, creating, reading, deleting, restoring and
// archiving spaces, the organisation's storage usage and deleted spaces, a space's stream of live
// hints, and the members of a space. Built once at start; handlers are called from any request
// thread.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "ruk/api/http/route.hpp"

namespace ruk {
class TimerQueue;
}
namespace ruk::domain {
struct SpaceServices;
}

namespace ruk::api::spaces {

struct SpacesSettings {
  std::shared_ptr<const domain::SpaceServices> services;
  // Wakes quiet event streams for their keep-alive comment.
  std::shared_ptr<TimerQueue> timers;
  std::chrono::nanoseconds keep_alive = std::chrono::seconds(25);
};

// getStorageUsage, listSpaces and createSpace, getSpace and deleteSpace, listDeletedSpaces,
// restoreSpace, archiveSpace, unarchiveSpace, streamSpaceEvents.
[[nodiscard]] std::vector<RouteGroup> space_routes(std::shared_ptr<const SpacesSettings> settings);
// listSpaceMembers and addSpaceMember, addSpaceMembers, updateSpaceMember and removeSpaceMember,
// selfJoinSpace.
[[nodiscard]] std::vector<RouteGroup> space_member_routes(std::shared_ptr<const SpacesSettings> settings);

}  // namespace ruk::api::spaces
