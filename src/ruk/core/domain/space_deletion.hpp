// Deleting a space is a soft deletion with a 30-day grace period: the space is marked deleted
// (archived, with a deletion record and its events, whose ids are derived from their content so
// that marking again writes no duplicate), hidden from every read and listing, restorable by its
// organisation's owners and admins until one hour before its purge time, and purged afterwards by
// the sweeper. Safe from any thread; no lock is held across store calls.
#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ruk/core/domain/caller.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/domain/space_view.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/workspace_record.hpp"

namespace ruk::domain {

inline constexpr std::chrono::seconds kDeletionGracePeriod{2'592'000};
inline constexpr std::chrono::seconds kRestoreCutOff{3'600};

// Fields in the order the API writes them.
struct DeletedWorkspaceView {
  std::string id;
  std::string organisation_id;
  std::string name;
  std::string colour;
  store::WorkspaceStatus status_before = store::WorkspaceStatus::kActive;
  Instant deleted_at;
  std::string deleted_by;
  Instant purge_after;
  friend bool operator==(const DeletedWorkspaceView&, const DeletedWorkspaceView&) = default;
};

// None for a record without a deletion.
[[nodiscard]] std::optional<DeletedWorkspaceView> deleted_workspace_view(const store::WorkspaceRecord& space);

// "workspace.archived" (when the space was active) then "workspace.deleted", by the deleting user
// at the deletion's time, each with the id derived from its type, the space and `purge_after`:
// building them again gives identical events. Empty without a deletion.
[[nodiscard]] std::vector<store::OutboxEvent> deletion_events(const store::WorkspaceRecord& space);

// A UUID in the version-7 layout: the time in milliseconds (0 before the epoch), then bits of the
// SHA-256 of the key.
[[nodiscard]] std::string derived_event_id(std::string_view key, Instant at);

// Whether an If-Match text allows a change of the revision: no text and "*" always do; otherwise,
// after a leading "W/" and all surrounding double quotes, it must read "r" and the revision.
[[nodiscard]] bool if_match_satisfied(const std::optional<std::string>& if_match, std::uint64_t revision);

// The one operation that marks a space deleted. Answers the record as stored with its deletion, or
// none when the write lost against a concurrent change the caller has to report (an If-Match was
// given). Without If-Match a lost race is retried at once on the fresh record. Marking an already
// deleted space writes its first deletion's events again and changes nothing else.
[[nodiscard]] SpaceResult<std::optional<store::WorkspaceRecord>> mark_space_deleted(
    const SpaceServices& services, const store::WorkspaceRecord& space, const std::string& actor_user_id,
    const std::optional<std::string>& if_match, Instant now);

// An administrator of the organisation who belongs to it (a platform administrator of another
// organisation is refused: "only the organisation's own owners and admins delete and restore its
// spaces").
[[nodiscard]] SpaceResult<void> require_space_deletion_admin(const Caller& caller, const std::string& organisation_id);

// The space changed since the caller loaded it (If-Match): its current view, for 412.
struct SpaceChanged {
  WorkspaceView current;
};
using DeleteSpaceOutcome = std::variant<DeletedWorkspaceView, SpaceChanged>;

// deleteSpace: marks the space deleted and runs the deletion cascade. The default space and shared
// import spaces are refused; deleting a deleted space answers its first deletion again, whatever
// the If-Match.
[[nodiscard]] SpaceResult<DeleteSpaceOutcome> delete_space(const SpaceServices& services, const Caller& caller,
                                                           const std::string& organisation_id,
                                                           const std::string& workspace_id,
                                                           const std::optional<std::string>& if_match);

// restoreSpace: the space as it was before (active or archived) until one hour before its purge
// time (409 "purge_due" from then on); 404 "deleted space not found" for a space that is not
// deleted, or stopped being deleted as read. Its chat channels stay unbound.
[[nodiscard]] SpaceResult<WorkspaceView> restore_space(const SpaceServices& services, const Caller& caller,
                                                       const std::string& organisation_id,
                                                       const std::string& workspace_id);

// The ids of deleted spaces among the records, and of share spaces made from them.
[[nodiscard]] SpaceResult<std::set<std::string>> hidden_space_ids(const SpaceServices& services,
                                                                  const std::string& organisation_id,
                                                                  const std::vector<store::WorkspaceRecord>& spaces);
// The organisation's spaces less the hidden ones, in the store's order.
[[nodiscard]] SpaceResult<std::vector<store::WorkspaceRecord>> list_live_spaces(const SpaceServices& services,
                                                                                const std::string& organisation_id);

}  // namespace ruk::domain
