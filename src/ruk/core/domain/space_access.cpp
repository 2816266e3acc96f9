#include "ruk/core/domain/space_access.hpp"

#include "ruk/core/store/workspace_store.hpp"

namespace ruk::domain {

namespace {

bool is_content(SpaceAccess access) { return access >= SpaceAccess::kReadContent; }

bool is_organisation_admin(const SpaceAccessFacts& facts) {
  return facts.organisation_role == store::Role::kOwner || facts.organisation_role == store::Role::kAdmin;
}

bool has_role(const SpaceAccessFacts& facts, std::initializer_list<store::WorkspaceRole> roles) {
  if (!facts.space_role) return false;
  for (auto role : roles)
    if (*facts.space_role == role) return true;
  return false;
}

SpaceError space_not_found() { return SpaceError::not_found("space"); }

// What a space connection grants, when it decides: success, or the shared-import refusal.
std::optional<SpaceResult<void>> connection_verdict(const SpaceAccessFacts& facts, SpaceAccess access) {
  const auto& g = *facts.connection_grant;
  switch (access) {
    case SpaceAccess::kReadContent:
      if (g[0] || (g[3] && g[4])) return SpaceResult<void>{};
      break;
    case SpaceAccess::kWriteContent:
      if (g[2] || (g[1] && g[3])) return check_shared_import_admin(facts);
      break;
    case SpaceAccess::kCancelRun:
      if (g[2]) return check_shared_import_admin(facts);
      break;
    default:
      break;
  }
  return std::nullopt;
}

bool role_passes(const SpaceAccessFacts& facts, SpaceAccess access, bool organisation_admin, bool member) {
  using store::WorkspaceRole;
  switch (access) {
    case SpaceAccess::kView:
      return true;
    case SpaceAccess::kViewDetails:
      return organisation_admin || member;
    case SpaceAccess::kManage:
    case SpaceAccess::kManageMembers:
      return organisation_admin || has_role(facts, {WorkspaceRole::kAdmin});
    case SpaceAccess::kOrganisationAdmin:
      return organisation_admin;
    case SpaceAccess::kAdminJoin:
      return !member && organisation_admin;
    case SpaceAccess::kMember:
    case SpaceAccess::kReadContent:
    case SpaceAccess::kPost:
      return member;
    case SpaceAccess::kWriteContent:
    case SpaceAccess::kCancelRun:
      return has_role(facts, {WorkspaceRole::kEditor, WorkspaceRole::kAdmin});
    case SpaceAccess::kAdminContent:
      return has_role(facts, {WorkspaceRole::kAdmin});
  }
  return false;
}

bool refused_when_archived(SpaceAccess access) {
  switch (access) {
    case SpaceAccess::kManage:
    case SpaceAccess::kManageMembers:
    case SpaceAccess::kWriteContent:
    case SpaceAccess::kAdminContent:
    case SpaceAccess::kPost:
      return true;
    default:
      return false;
  }
}

}  // namespace

SpaceResult<void> check_shared_import_admin(const SpaceAccessFacts& facts) {
  if (facts.shared_import && !is_organisation_admin(facts) && !facts.platform_admin) {
    return fail(SpaceError::refused(
        403, "shared_import_admins_only",
        "this import space configures agents other spaces use; only organisation owners and admins change it"));
  }
  return {};
}

SpaceResult<void> check_space_membership_access(const SpaceAccessFacts& facts, SpaceAccess access) {
  const bool organisation_admin = is_organisation_admin(facts);
  const bool member = facts.space_role.has_value();

  // A connection's grant decides first, except on an archived space, where the membership rules
  // (which refuse changes there) take over.
  if (facts.connection_grant && !facts.archived) {
    if (auto verdict = connection_verdict(facts, access)) return *verdict;
  }

  if (!organisation_admin && !member) {
    if (!facts.platform_admin || is_content(access)) return fail(space_not_found());
  } else if (organisation_admin && !member && is_content(access)) {
    return fail(SpaceError::refused(403, "workspace_content_restricted", "join this space to see its files and chats"));
  }

  if (access == SpaceAccess::kAdminJoin && member) {
    return fail(SpaceError::refused(409, "already_member", "you are already a member of this space"));
  }
  if (!role_passes(facts, access, organisation_admin, member)) {
    // Who is neither an organisation owner or admin nor a member never learns the space exists.
    if (!organisation_admin && !member) return fail(space_not_found());
    return fail(SpaceError::refused(403, "forbidden", "your role in this space doesn't allow this"));
  }

  if (facts.archived && refused_when_archived(access)) {
    return fail(SpaceError::refused(409, "workspace_archived", "this space is archived and read-only"));
  }
  if (access == SpaceAccess::kWriteContent || access == SpaceAccess::kCancelRun ||
      access == SpaceAccess::kAdminContent) {
    return check_shared_import_admin(facts);
  }
  return {};
}

bool space_access_allowed(const SpaceAccessFacts& facts, SpaceAccess access) {
  return check_space_membership_access(facts, access).has_value();
}

SpaceResult<bool> space_is_live(const SpaceServices& services, const store::WorkspaceRecord& space) {
  if (space.deletion) return false;
  auto share = RUK_TRY(services.neighbours->get_share_space(space.organisation_id, space.id));
  if (!share) return true;
  auto parent = RUK_TRY(from_store(services.stores.workspace_store->get_workspace(space.organisation_id,
                                                                                  share->parent_workspace_id)));
  return !parent || !parent->deletion;
}

SpaceResult<std::optional<store::WorkspaceRecord>> get_live_space(const SpaceServices& services,
                                                                  const std::string& organisation_id,
                                                                  const std::string& workspace_id) {
  auto space = RUK_TRY(from_store(services.stores.workspace_store->get_workspace(organisation_id, workspace_id)));
  if (!space || !RUK_TRY(space_is_live(services, *space))) return std::optional<store::WorkspaceRecord>();
  return space;
}

SpaceResult<store::WorkspaceRecord> require_live_space(const SpaceServices& services,
                                                       const std::string& organisation_id,
                                                       const std::string& workspace_id) {
  auto space = RUK_TRY(get_live_space(services, organisation_id, workspace_id));
  if (!space) return fail(space_not_found());
  return std::move(*space);
}

SpaceResult<std::set<std::string>> shared_import_space_ids(const SpaceServices& services,
                                                           const std::string& organisation_id) {
  std::set<std::string> ids;
  for (auto& entry : RUK_TRY(services.neighbours->list_import_spaces(organisation_id))) {
    if (entry.was_default) ids.insert(std::move(entry.workspace_id));
  }
  if (auto current = RUK_TRY(services.neighbours->default_import_space(organisation_id))) ids.insert(std::move(*current));
  return ids;
}

SpaceResult<AccessibleSpace> require_space(const SpaceServices& services, const Caller& caller,
                                           const std::string& organisation_id, const std::string& workspace_id) {
  RUK_CHECK(require_path_organisation(caller, organisation_id));
  AccessibleSpace out;
  out.space = RUK_TRY(require_live_space(services, organisation_id, workspace_id));
  if (caller.organisation_id() == organisation_id) {
    out.facts.organisation_role = caller.user.role;
    auto member = RUK_TRY(
        from_store(services.stores.workspace_store->get_member(organisation_id, workspace_id, caller.user_id())));
    if (member) out.facts.space_role = member->workspace_role;
  }
  out.facts.platform_admin = caller.platform_admin();
  out.facts.archived = out.space.status == store::WorkspaceStatus::kArchived || out.space.deletion.has_value();
  out.facts.shared_import = RUK_TRY(shared_import_space_ids(services, organisation_id)).contains(workspace_id);
  return out;
}

SpaceResult<AccessibleSpace> require_space_access(const SpaceServices& services, const Caller& caller,
                                                  const std::string& organisation_id, const std::string& workspace_id,
                                                  SpaceAccess access) {
  auto space = RUK_TRY(require_space(services, caller, organisation_id, workspace_id));
  RUK_CHECK(check_space_membership_access(space.facts, access));
  return space;
}

}  // namespace ruk::domain
