#include "ruk/core/domain/space_view.hpp"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::domain {

namespace {

constexpr std::chrono::seconds kRecentJoinWindow{2'592'000};
constexpr std::uint32_t kMemberPage = 100;

SpaceResult<std::vector<RecentAdminJoin>> recent_admin_joins(const SpaceServices& services,
                                                             const store::WorkspaceRecord& space) {
  const Instant cut_off = services.now().minus(kRecentJoinWindow);
  std::vector<RecentAdminJoin> joins;
  store::PageRequest page{std::nullopt, kMemberPage};
  for (;;) {
    auto members =
        RUK_TRY(from_store(services.stores.workspace_store->list_members(space.organisation_id, space.id, page)));
    for (const auto& member : members.items) {
      if (member.joined_via != store::JoinedVia::kSelfJoin || member.joined_at < cut_off) continue;
      auto user = RUK_TRY(from_store(services.stores.user_store->get_user(space.organisation_id, member.user_id)));
      joins.push_back({member.user_id, user ? user->display_name : std::string(), member.joined_at,
                       member.workspace_role});
    }
    if (!members.next_cursor) break;
    page.cursor = members.next_cursor;
  }
  std::stable_sort(joins.begin(), joins.end(),
                   [](const RecentAdminJoin& a, const RecentAdminJoin& b) { return a.joined_at > b.joined_at; });
  return joins;
}

}  // namespace

std::string effective_time_zone(const std::optional<std::string>& zone) {
  if (!zone) return std::string(kDefaultTimeZone);
  const std::string_view trimmed = trim_unicode_whitespace(*zone);
  if (trimmed.empty()) return std::string(kDefaultTimeZone);
  // Only names of ICU's zone database count: custom offsets ("GMT+05:00") and unknown names fall
  // back, and the name is never used for anything but this lookup.
  icu::UnicodeString canonical;
  UBool system_id = false;
  UErrorCode status = U_ZERO_ERROR;
  icu::TimeZone::getCanonicalID(icu::UnicodeString::fromUTF8(icu::StringPiece(trimmed.data(),
                                                                              static_cast<std::int32_t>(trimmed.size()))),
                                canonical, system_id, status);
  if (U_FAILURE(status) || !system_id || canonical.isEmpty()) return std::string(kDefaultTimeZone);
  std::string out;
  canonical.toUTF8String(out);
  return out;
}

ShareInfo share_info_view(const ShareSpace& share, const std::optional<store::WorkspaceRecord>& parent) {
  return {share.parent_workspace_id, parent ? parent->name : share.parent_workspace_name,
          share.app_id,              share.app_name,
          share.link_id,             share.service_identity_id};
}

SpaceResult<WorkspaceView> workspace_view(const SpaceServices& services, const AccessibleSpace& accessible) {
  const store::WorkspaceRecord& space = accessible.space;
  WorkspaceView view;
  view.member_count = RUK_TRY(from_store(services.stores.workspace_store->count_members(space.organisation_id, space.id)));
  if (space_access_allowed(accessible.facts, SpaceAccess::kViewDetails)) {
    view.recent_admin_joins = RUK_TRY(recent_admin_joins(services, space));
  }
  if (auto share = RUK_TRY(services.neighbours->get_share_space(space.organisation_id, space.id))) {
    auto parent = RUK_TRY(
        from_store(services.stores.workspace_store->get_workspace(space.organisation_id, share->parent_workspace_id)));
    view.share = share_info_view(*share, parent);
  }
  view.time_zone = effective_time_zone(space.time_zone);
  view.id = space.id;
  view.organisation_id = space.organisation_id;
  view.name = space.name;
  view.description = space.description;
  view.colour = space.colour;
  view.is_default = space.is_default;
  view.status = space.status;
  view.auto_join = space.auto_join;
  view.my_role = accessible.facts.space_role;
  view.content_access = view.my_role.has_value();
  view.managed_by_organisation = accessible.facts.shared_import;
  view.revision = space.revision;
  view.created_by = space.created_by;
  view.created_at = space.created_at;
  view.updated_at = space.updated_at;
  return view;
}

SpaceResult<WorkspaceView> get_space(const SpaceServices& services, const Caller& caller,
                                     const std::string& organisation_id, const std::string& workspace_id) {
  auto space = RUK_TRY(require_space_access(services, caller, organisation_id, workspace_id, SpaceAccess::kView));
  return workspace_view(services, space);
}

}  // namespace ruk::domain
