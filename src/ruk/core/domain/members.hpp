// The members of a space: the `WorkspaceMember` view of a stored member (a person, or a service
// identity shown by its name in the space), the limit of 10,000 members per space, the guard that
// keeps identities managed by a space's flows out of role changes and removals, the check of one
// person to add, and joining a space oneself with a reason kept in the event and the audit log.
// Safe from any thread; no lock is held across store calls.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ruk/core/domain/caller.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/store/records/audit_record.hpp"
#include "ruk/core/store/records/user_record.hpp"
#include "ruk/core/store/records/workspace_member_record.hpp"

namespace ruk::domain {

inline constexpr std::uint32_t kMembersPerSpace = 10'000;

// Fields in the order the API writes them.
struct MemberView {
  std::string user_id;
  std::string display_name;  // empty without a user record
  std::string email;
  std::optional<std::string> avatar_url;
  store::UserStatus user_status = store::UserStatus::kDeactivated;
  store::WorkspaceRole workspace_role = store::WorkspaceRole::kViewer;
  store::JoinedVia joined_via = store::JoinedVia::kAdded;
  std::optional<std::string> added_by;
  Instant joined_at;
  store::MemberType member_type = store::MemberType::kUser;
  std::vector<std::string> group_ids;  // left out when empty
  friend bool operator==(const MemberView&, const MemberView&) = default;
};

// Without a user record: empty name and e-mail, no picture, status "deactivated".
[[nodiscard]] MemberView member_view(const store::WorkspaceMemberRecord& member,
                                     const std::optional<store::UserRecord>& user, const SpaceSettings& settings);
// An uploaded picture's address, else the stored picture address, else none.
[[nodiscard]] std::optional<std::string> member_avatar_url(const store::UserRecord& user, const SpaceSettings& settings);
[[nodiscard]] SpaceResult<MemberView> load_member_view(const SpaceServices& services,
                                                       const store::WorkspaceMemberRecord& member);

// 409 "member_limit_reached" when the space would hold more than 10,000 members.
[[nodiscard]] SpaceResult<void> check_member_limit(const SpaceServices& services, const std::string& organisation_id,
                                                   const std::string& workspace_id, std::uint32_t adding);

// 409 "managed_identity" for an identity that its space's flows manage.
[[nodiscard]] SpaceResult<void> refuse_managed_identity(const SpaceServices& services,
                                                        const store::WorkspaceMemberRecord& member);

enum class CandidateRefusal : std::uint8_t { kUnknownUser, kDeactivatedUser, kCallerThemself };
struct AlreadyMember {
  MemberView member;
};
// Refused, already a member (with the member's view), or the person to add.
using MemberCandidate = std::variant<CandidateRefusal, AlreadyMember, store::UserRecord>;

[[nodiscard]] SpaceResult<MemberCandidate> classify_member_candidate(const SpaceServices& services,
                                                                     const std::string& organisation_id,
                                                                     const std::string& workspace_id,
                                                                     const std::string& user_id,
                                                                     const std::optional<std::string>& own_user_id);

// An organisation owner or admin who is not a member joins (as a viewer unless a role is given);
// a non-blank reason of at most 500 characters goes into the event and the audit entry, which are
// stored with the membership in one write.
[[nodiscard]] SpaceResult<MemberView> self_join_space(const SpaceServices& services, const Caller& caller,
                                                      const std::string& organisation_id,
                                                      const std::string& workspace_id,
                                                      std::optional<store::WorkspaceRole> role,
                                                      const std::optional<std::string>& reason);

// The audit entry of an event that has an audit target ("workspace_member.self_joined": the
// joining user); none for an undecodable event or one without a target.
[[nodiscard]] std::optional<store::AuditRecord> audit_entry_from_event(const std::string& subject,
                                                                       const std::string& encoded,
                                                                       store::RetentionSpan retention, Instant now);

}  // namespace ruk::domain
