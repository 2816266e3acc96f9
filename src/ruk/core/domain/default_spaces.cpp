#include "ruk/core/domain/default_spaces.hpp"

#include <vector>

#include "ruk/base/ids.hpp"
#include "ruk/core/domain/workspace_events.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::domain {

namespace {

constexpr int kLastNameCounter = 20;

store::WorkspaceMemberRecord member_record(std::string_view organisation_id, std::string_view workspace_id,
                                           const NewMember& member, Instant now) {
  store::WorkspaceMemberRecord record;
  record.organisation_id = std::string(organisation_id);
  record.workspace_id = std::string(workspace_id);
  record.user_id = member.user_id;
  record.workspace_role = member.role;
  record.joined_via = member.joined_via;
  record.joined_at = now;
  record.updated_at = now;
  record.member_type = store::MemberType::kUser;
  return record;
}

bool is_name_taken(const store::StoreError& error) { return error.is_conflict() && error.text() == "space name"; }

Result<void, SpaceError> create_default_space(const SpaceServices& services, const store::OrganisationRecord& org,
                                              const std::string& workspace_id, std::span<const NewMember> members) {
  const Instant now = services.clock->now();
  store::WorkspaceRecord record;
  record.organisation_id = org.id;
  record.id = workspace_id;
  record.colour = "green";
  record.is_default = true;
  record.auto_join = true;
  record.status = store::WorkspaceStatus::kActive;
  record.revision = 1;
  record.created_at = now;
  record.updated_at = now;
  std::vector<store::WorkspaceMemberRecord> records;
  for (const auto& member : members) records.push_back(member_record(org.id, workspace_id, member, now));

  const std::string base_name(default_space_name(org.default_locale));
  for (int counter = 1; counter <= kLastNameCounter; ++counter) {
    record.name = counter == 1 ? base_name : base_name + " (" + std::to_string(counter) + ")";
    const auto events = space_creation_events(std::nullopt, record, records);
    auto created = services.stores.workspace_store->create_workspace(record, records, events);
    if (created) return {};
    if (!is_name_taken(created.error()) || counter == kLastNameCounter)
      return fail(SpaceError::from_store(created.error()));
  }
  return {};
}

}  // namespace

std::string_view default_space_name(std::optional<store::Locale> locale) {
  switch (locale.value_or(store::Locale::kEn)) {
    case store::Locale::kEn:
    case store::Locale::kEs:
      return "General";
    case store::Locale::kDe:
      return "Allgemein";
    case store::Locale::kFr:
      return "Général";
    case store::Locale::kIt:
      return "Generale";
    case store::Locale::kEl:
      return "Γενικά";
    case store::Locale::kHu:
      return "Általános";
  }
  return "General";
}

Result<std::string, SpaceError> ensure_default_space(const SpaceServices& services, std::string_view organisation_id,
                                                     std::span<const NewMember> members) {
  const std::string org_id(organisation_id);
  auto org = services.stores.organisation_store->get_organisation(org_id);
  if (!org) return fail(SpaceError::from_store(org.error()));
  if (!*org) return fail(SpaceError::not_found("organisation"));

  std::string workspace_id;
  if ((*org)->default_workspace_id) {
    workspace_id = *(*org)->default_workspace_id;
  } else {
    auto claimed = services.stores.workspace_store->ensure_default_workspace(org_id, new_uuid_v7_string());
    if (!claimed) return fail(SpaceError::from_store(claimed.error()));
    workspace_id = std::move(*claimed);
  }

  auto existing = services.stores.workspace_store->get_workspace(org_id, workspace_id);
  if (!existing) return fail(SpaceError::from_store(existing.error()));
  if (*existing) {
    RUK_CHECK(add_space_members(services, org_id, workspace_id, members));
  } else {
    RUK_CHECK(create_default_space(services, **org, workspace_id, members));
  }
  return workspace_id;
}

Result<void, SpaceError> add_space_members(const SpaceServices& services, std::string_view organisation_id,
                                           std::string_view workspace_id, std::span<const NewMember> members) {
  const Instant now = services.clock->now();
  std::vector<store::WorkspaceMemberRecord> fresh;
  std::vector<store::OutboxEvent> events;
  for (const auto& member : members) {
    auto existing = services.stores.workspace_store->get_member(std::string(organisation_id),
                                                               std::string(workspace_id), member.user_id);
    if (!existing) return fail(SpaceError::from_store(existing.error()));
    if (*existing) continue;
    fresh.push_back(member_record(organisation_id, workspace_id, member, now));
    events.push_back(publish_member_added_event(std::nullopt, fresh.back()));
  }
  if (fresh.empty()) return {};
  auto stored = services.stores.workspace_store->put_member(fresh, events, {});
  if (!stored) return fail(SpaceError::from_store(stored.error()));
  return {};
}

void join_default_spaces(const SpaceServices& services, const store::UserRecord& user) {
  if (user.status == store::UserStatus::kDeactivated) return;
  auto org = services.stores.organisation_store->get_organisation(user.organisation_id);
  if (!org) return;
  if (!*org || !(*org)->default_workspace_id) {
    const NewMember member{user.id,
                           user.role == store::Role::kMember ? store::WorkspaceRole::kEditor
                                                             : store::WorkspaceRole::kAdmin,
                           user.role == store::Role::kOwner ? store::JoinedVia::kSignup : store::JoinedVia::kAutoJoin};
    if (!ensure_default_space(services, user.organisation_id, std::span(&member, 1))) return;
  }
  auto spaces = services.stores.workspace_store->list_workspaces(user.organisation_id);
  if (!spaces) return;
  const NewMember joiner{user.id, store::WorkspaceRole::kEditor, store::JoinedVia::kAutoJoin};
  for (const auto& space : *spaces) {
    if (!space.auto_join || space.status != store::WorkspaceStatus::kActive || space.deletion) continue;
    if (!add_space_members(services, user.organisation_id, space.id, std::span(&joiner, 1))) return;
  }
}

}  // namespace ruk::domain
