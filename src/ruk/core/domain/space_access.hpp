// The guard every operation on one space passes first: it loads the live space, works out who the
// caller is in the space's organisation and in the space, and admits or refuses one named kind of
// access with the exact answer ("not_found" to those who may not see the space, "forbidden",
// "workspace_content_restricted", "workspace_archived", ...). Also the liveness of a space (a
// deleted space, or a share space of a deleted space, is gone) and the organisation's shared import
// spaces. Reads the stores afresh on every call and keeps nothing; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "ruk/core/domain/caller.hpp"
#include "ruk/core/domain/space_error.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/store/records/user_record.hpp"
#include "ruk/core/store/records/workspace_member_record.hpp"
#include "ruk/core/store/records/workspace_record.hpp"

namespace ruk::domain {

// The kind of access an operation asks for, in this order (content kinds are 7 to 11).
enum class SpaceAccess : std::uint8_t {
  kView,               // reading the space itself
  kViewDetails,        // its members, apps, presence, connections, chat channels and reach
  kManage,             // its settings, agent and conversation settings, mounts, bindings, connections
  kOrganisationAdmin,  // archiving and unarchiving
  kManageMembers,      // adding members; removing a person from a conversation
  kAdminJoin,          // an organisation owner or admin joining the space
  kMember,             // membership as such
  kReadContent,        // files, conversations, channels, collections, flows, asks, links, skills, events
  kWriteContent,       // records, code and flow runs, new channels, record-source syncs
  kCancelRun,          // cancelling a code run
  kAdminContent,       // emptying the trash and deleting from it
  kPost,               // conversations and messages to the agent, ratings, channel changes
};

// What a space connection lets the caller do in this space (filled only by the access path
// through space connections, whose area gives the five values their meaning).
using ConnectionGrant = std::array<bool, 5>;

struct SpaceAccessFacts {
  bool platform_admin = false;  // a platform administrator acting in person
  bool archived = false;
  bool shared_import = false;   // one of the organisation's shared import spaces
  std::optional<ConnectionGrant> connection_grant;
  std::optional<store::Role> organisation_role;       // none for a caller of another organisation
  std::optional<store::WorkspaceRole> space_role;     // none without a membership
  friend bool operator==(const SpaceAccessFacts&, const SpaceAccessFacts&) = default;
};

struct AccessibleSpace {
  store::WorkspaceRecord space;
  std::optional<std::string> connection_id;  // only the access path through space connections fills it
  SpaceAccessFacts facts;
};

// Loads the live space and establishes the facts; refuses only a caller outside the organisation
// (404 "organisation") and a missing or gone space (404 "space").
[[nodiscard]] SpaceResult<AccessibleSpace> require_space(const SpaceServices& services, const Caller& caller,
                                                         const std::string& organisation_id,
                                                         const std::string& workspace_id);

// require_space, then the rule of the access kind.
[[nodiscard]] SpaceResult<AccessibleSpace> require_space_access(const SpaceServices& services, const Caller& caller,
                                                                const std::string& organisation_id,
                                                                const std::string& workspace_id, SpaceAccess access);

// The rule alone, on facts already established.
[[nodiscard]] SpaceResult<void> check_space_membership_access(const SpaceAccessFacts& facts, SpaceAccess access);
[[nodiscard]] bool space_access_allowed(const SpaceAccessFacts& facts, SpaceAccess access);
// 403 "shared_import_admins_only" for a content change in a shared import space by someone who is
// neither an organisation owner or admin nor a platform administrator.
[[nodiscard]] SpaceResult<void> check_shared_import_admin(const SpaceAccessFacts& facts);

// The space while it exists and is live; none otherwise.
[[nodiscard]] SpaceResult<std::optional<store::WorkspaceRecord>> get_live_space(const SpaceServices& services,
                                                                                const std::string& organisation_id,
                                                                                const std::string& workspace_id);
// As get_live_space; none is 404 "space not found".
[[nodiscard]] SpaceResult<store::WorkspaceRecord> require_live_space(const SpaceServices& services,
                                                                     const std::string& organisation_id,
                                                                     const std::string& workspace_id);
// No deletion, and for a share space a parent that is missing or not deleted either.
[[nodiscard]] SpaceResult<bool> space_is_live(const SpaceServices& services, const store::WorkspaceRecord& space);

// The import spaces that are, or once were, the organisation's default import.
[[nodiscard]] SpaceResult<std::set<std::string>> shared_import_space_ids(const SpaceServices& services,
                                                                         const std::string& organisation_id);

}  // namespace ruk::domain
