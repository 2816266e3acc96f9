// The operations on a space's members that people call: the member list with the SCIM groups
// that grant each membership, adding one person or up to 50 at once, changing a member's role and
// removing a member (or leaving), with the protections of memberships that SCIM groups or a
// space's own flows manage. Safe from any thread; no lock is held across store calls.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/core/domain/caller.hpp"
#include "ruk/core/domain/members.hpp"
#include "ruk/core/domain/space_listing.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/store/page.hpp"

namespace ruk::domain {

inline constexpr std::size_t kBatchMembersMax = 50;

struct MemberPage {
  std::vector<MemberView> items;
  std::optional<std::string> next_key;  // the user id of the last member answered, when more follow
};

// listSpaceMembers: who may see the space's details; by user id, strictly after the page's key;
// each person with the SCIM groups that grant the membership.
[[nodiscard]] SpaceResult<MemberPage> list_space_members(const SpaceServices& services, const Caller& caller,
                                                         const std::string& organisation_id,
                                                         const std::string& workspace_id,
                                                         const PageReader& read_page);

// Per person, the SCIM groups whose grants give them this space (grants from "manual" don't
// count); people without such grants have no entry.
[[nodiscard]] SpaceResult<std::map<std::string, std::vector<std::string>>> scim_group_ids_by_member(
    const SpaceServices& services, const std::string& organisation_id, const std::string& workspace_id,
    std::span<const std::string> user_ids);

// addSpaceMember: one person of the organisation. Naming oneself is a self-join.
[[nodiscard]] SpaceResult<MemberView> add_space_member(const SpaceServices& services, const Caller& caller,
                                                       const std::string& organisation_id,
                                                       const std::string& workspace_id, const std::string& user_id,
                                                       store::WorkspaceRole role);

enum class AddMemberStatus : std::uint8_t { kAdded, kAlreadyMember, kNotAllowed };

struct AddMemberResult {
  std::string user_id;
  AddMemberStatus status = AddMemberStatus::kNotAllowed;
  std::optional<std::string> reason;  // "user_not_found", "user_not_active", "self_join_required"
  std::optional<MemberView> member;
};

// addSpaceMembers: up to 50 distinct people (ids trimmed, blanks and repeats dropped), added with
// one role in one write; who is already a member keeps their role. One result per person asked
// for, in the order asked.
[[nodiscard]] SpaceResult<std::vector<AddMemberResult>> add_space_members(const SpaceServices& services,
                                                                          const Caller& caller,
                                                                          const std::string& organisation_id,
                                                                          const std::string& workspace_id,
                                                                          std::span<const std::string> user_ids,
                                                                          store::WorkspaceRole role);

// The ids trimmed, blanks and repeats dropped (the first kept); 422 "required" when none is left,
// "too_many" (`max` 50) from the 51st distinct one.
[[nodiscard]] SpaceResult<std::vector<std::string>> normalise_id_list(std::span<const std::string> ids,
                                                                      std::string_view field);

// updateSpaceMember: a member lowers or keeps their own role without further check; anything
// else needs the right to manage members. A role already held writes nothing.
[[nodiscard]] SpaceResult<MemberView> change_member_role(const SpaceServices& services, const Caller& caller,
                                                         const std::string& organisation_id,
                                                         const std::string& workspace_id, const std::string& user_id,
                                                         store::WorkspaceRole role);

// removeSpaceMember: leaving oneself, or removing someone with the right to manage members.
[[nodiscard]] SpaceResult<void> remove_space_member(const SpaceServices& services, const Caller& caller,
                                                    const std::string& organisation_id,
                                                    const std::string& workspace_id, const std::string& user_id);

}  // namespace ruk::domain
