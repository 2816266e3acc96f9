// Creating spaces (checked name, description and colour, the limit of 500 per organisation, the
// creator as first member, all in one store write, then the default import and the default
// channel) and archiving or unarchiving them. Each operation answers the space as its caller sees
// it. Safe from any thread; no lock is held across store calls.
#pragma once

#include <optional>
#include <string>

#include "ruk/core/domain/caller.hpp"
#include "ruk/core/domain/space_access.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/domain/space_view.hpp"

namespace ruk::domain {

inline constexpr std::size_t kSpacesPerOrganisation = 500;

// The request of a new space.
struct NewSpace {
  std::string name;
  std::optional<std::string> description = {};  // absent: empty
  std::optional<std::string> colour = {};       // absent: "green"
  bool auto_join = false;                  // people who join the organisation later join it too
  bool add_creator = false;                // the caller becomes its first member, as admin
};

// For the createSpace endpoint, which has decided that the caller may create spaces and set the
// flags. 409 "name_taken" for a name another space of the organisation holds (decided inside the
// store's write), 409 "workspace_limit_reached" from 500 spaces on. What follows the write (the
// default import, the default channel) never fails the creation.
[[nodiscard]] SpaceResult<WorkspaceView> create_space(const SpaceServices& services, const Caller& caller,
                                                      const std::string& organisation_id, const NewSpace& request,
                                                      bool apply_default_import);

// For imports of public spaces and share copies: the caller's own organisation only, the creator
// always added, no default import.
[[nodiscard]] SpaceResult<WorkspaceView> create_space_for_import(const SpaceServices& services, const Caller& caller,
                                                                 const std::string& organisation_id,
                                                                 NewSpace request);

// Archives (or unarchives) the space loaded by the guard; the default space is never archived. A
// space already in the requested state is not written again, but archiving still unbinds its
// chat channels.
[[nodiscard]] SpaceResult<WorkspaceView> set_space_archived(const SpaceServices& services, const Caller& caller,
                                                            const AccessibleSpace& space, bool archive);
// archiveSpace and unarchiveSpace: organisation owners and admins only.
[[nodiscard]] SpaceResult<WorkspaceView> archive_space(const SpaceServices& services, const Caller& caller,
                                                       const std::string& organisation_id,
                                                       const std::string& workspace_id, bool archive);
// For modules that archive a space on their own account: no role check.
[[nodiscard]] SpaceResult<WorkspaceView> archive_space_as_system(const SpaceServices& services, const Caller& caller,
                                                                 const std::string& organisation_id,
                                                                 const std::string& workspace_id);

}  // namespace ruk::domain
