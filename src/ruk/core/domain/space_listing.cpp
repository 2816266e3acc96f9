#include "ruk/core/domain/space_listing.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "ruk/core/domain/space_access.hpp"
#include "ruk/core/store/storage_usage_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::domain {

SpaceResult<SpacePage> list_spaces(const SpaceServices& services, const Caller& caller,
                                   const std::string& organisation_id, bool include_archived,
                                   const PageReader& read_page) {
  RUK_CHECK(require_path_organisation(caller, organisation_id));
  const store::PageRequest page = RUK_TRY(read_page());
  const bool own_organisation = caller.organisation_id() == organisation_id;
  const bool sees_every_space =
      caller.platform_admin() ||
      (own_organisation && (caller.user.role == store::Role::kOwner || caller.user.role == store::Role::kAdmin));

  std::map<std::string, store::WorkspaceRole> roles;
  if (own_organisation) {
    for (auto& member :
         RUK_TRY(from_store(services.stores.workspace_store->list_user_memberships(organisation_id, caller.user_id())))) {
      roles.emplace(member.workspace_id, member.workspace_role);
    }
  }
  auto spaces = RUK_TRY(from_store(services.stores.workspace_store->list_workspaces(organisation_id)));
  const auto hidden = RUK_TRY(hidden_space_ids(services, organisation_id, spaces));
  // Every space's name, the hidden ones included: share spaces show their parent's.
  std::map<std::string, std::string> names;
  for (const auto& space : spaces) names.emplace(space.id, space.name);

  std::erase_if(spaces, [&](const store::WorkspaceRecord& space) {
    if (hidden.contains(space.id)) return true;
    if (!sees_every_space && !roles.contains(space.id)) return true;
    if (!include_archived && space.status == store::WorkspaceStatus::kArchived) return true;
    return page.cursor && !(space.id > *page.cursor);
  });
  std::sort(spaces.begin(), spaces.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  if (spaces.size() > static_cast<std::size_t>(page.limit) + 1) spaces.resize(static_cast<std::size_t>(page.limit) + 1);

  std::vector<std::uint32_t> counts;
  counts.reserve(spaces.size());
  for (const auto& space : spaces) {
    counts.push_back(RUK_TRY(from_store(services.stores.workspace_store->count_members(organisation_id, space.id))));
  }
  const auto shared_imports = RUK_TRY(shared_import_space_ids(services, organisation_id));

  SpacePage out;
  for (std::size_t i = 0; i < spaces.size(); ++i) {
    const auto& space = spaces[i];
    WorkspaceView view;
    if (auto share = RUK_TRY(services.neighbours->get_share_space(organisation_id, space.id))) {
      auto parent = names.find(share->parent_workspace_id);
      view.share = ShareInfo{share->parent_workspace_id,
                             parent != names.end() ? parent->second : share->parent_workspace_id,
                             share->app_id,
                             share->app_name.empty() ? share->app_id : share->app_name,
                             share->link_id,
                             share->service_identity_id};
    }
    view.id = space.id;
    view.organisation_id = space.organisation_id;
    view.name = space.name;
    view.description = space.description;
    view.colour = space.colour;
    view.is_default = space.is_default;
    view.status = space.status;
    view.auto_join = space.auto_join;
    view.member_count = counts[i];
    if (auto role = roles.find(space.id); role != roles.end()) view.my_role = role->second;
    view.content_access = view.my_role.has_value();
    view.managed_by_organisation = shared_imports.contains(space.id);
    view.time_zone = effective_time_zone(space.time_zone);
    view.revision = space.revision;
    view.created_by = space.created_by;
    view.created_at = space.created_at;
    view.updated_at = space.updated_at;
    out.items.push_back(std::move(view));
  }
  if (out.items.size() > page.limit) {
    out.items.resize(page.limit);
    out.next_key = out.items.back().id;
  }
  return out;
}

SpaceResult<StorageUsageView> storage_usage(const SpaceServices& services, const Caller& caller,
                                            const std::string& organisation_id) {
  RUK_CHECK(require_organisation_admin(caller, organisation_id));
  auto rows = RUK_TRY(from_store(services.stores.storage_usage_store->list_storage_usage(organisation_id)));
  StorageUsageView view;
  for (const auto& row : rows) {
    const auto bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(row.bytes, 0));
    const auto versions = static_cast<std::uint64_t>(std::max<std::int64_t>(row.versions, 0));
    view.workspaces.push_back({row.workspace_id, bytes, versions});
    view.used_bytes += bytes;
  }
  std::sort(view.workspaces.begin(), view.workspaces.end(),
            [](const auto& a, const auto& b) { return a.workspace_id < b.workspace_id; });
  return view;
}

SpaceResult<std::vector<DeletedWorkspaceView>> list_deleted_spaces(const SpaceServices& services, const Caller& caller,
                                                                   const std::string& organisation_id) {
  RUK_CHECK(require_organisation_admin(caller, organisation_id));
  RUK_CHECK(require_space_deletion_admin(caller, organisation_id));
  std::vector<DeletedWorkspaceView> deleted;
  for (const auto& space : RUK_TRY(from_store(services.stores.workspace_store->list_workspaces(organisation_id)))) {
    if (auto view = deleted_workspace_view(space)) deleted.push_back(std::move(*view));
  }
  std::sort(deleted.begin(), deleted.end(), [](const auto& a, const auto& b) {
    if (a.purge_after != b.purge_after) return a.purge_after < b.purge_after;
    return a.id < b.id;
  });
  return deleted;
}

}  // namespace ruk::domain
