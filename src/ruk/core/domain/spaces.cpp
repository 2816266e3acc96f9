#include "ruk/core/domain/spaces.hpp"

#include "ruk/base/ids.hpp"
#include "ruk/base/log.hpp"
#include "ruk/core/domain/release_gate.hpp"
#include "ruk/core/domain/text_checks.hpp"
#include "ruk/core/domain/users.hpp"
#include "ruk/core/domain/workspace_events.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "ruk/events/v1/spaces.pb.h"

namespace ruk::domain {

namespace {

bool is_name_taken(const store::StoreError& error) { return error.is_conflict() && error.text() == "space name"; }

// The default channel of a new space, while channels are switched on and released. A gate that
// cannot be read counts as closed: the space is already stored and is answered all the same.
void start_default_channel(const SpaceServices& services, const Caller& caller, const store::WorkspaceRecord& space) {
  if (!services.settings.channels_enabled || !services.release_gate) return;
  auto open = services.release_gate->release_gate_open();
  if (!open) {
    spdlog::warn("the release gate could not be read after creating space {}: {}", space.id, open.error().message());
    return;
  }
  if (!*open) return;
  std::optional<std::string> language;
  if (caller.user.locale) {
    if (auto code = parse_locale(*caller.user.locale)) language = std::string(store::to_text(*code));
  }
  (void)services.neighbours->create_default_channel(space.organisation_id, space.id, caller.user_id(), language);
}

// The space read back for the caller through the loading half of the guard, as the changes that
// answer it do: what the caller may do was decided before the change.
SpaceResult<WorkspaceView> read_back(const SpaceServices& services, const Caller& caller,
                                     const std::string& organisation_id, const std::string& workspace_id) {
  auto space = RUK_TRY(require_space(services, caller, organisation_id, workspace_id));
  return workspace_view(services, space);
}

}  // namespace

SpaceResult<WorkspaceView> create_space(const SpaceServices& services, const Caller& caller,
                                        const std::string& organisation_id, const NewSpace& request,
                                        bool apply_default_import) {
  const std::string name = RUK_TRY(validate_text_field("name", request.name, kSpaceNameMax));
  const std::string description = RUK_TRY(validate_space_description(request.description.value_or("")));
  const std::string colour = RUK_TRY(validate_space_colour(request.colour.value_or("green")));
  const auto existing = RUK_TRY(from_store(services.stores.workspace_store->list_workspaces(organisation_id)));
  if (existing.size() >= kSpacesPerOrganisation) {
    return fail(SpaceError::refused(409, "workspace_limit_reached",
                                    "an organisation can have at most " + std::to_string(kSpacesPerOrganisation) +
                                        " spaces"));
  }

  const Instant now = services.now();
  store::WorkspaceRecord record;
  record.organisation_id = organisation_id;
  record.id = new_uuid_v7_string();
  record.name = name;
  record.description = description;
  record.colour = colour;
  record.auto_join = request.auto_join;
  record.status = store::WorkspaceStatus::kActive;
  record.revision = 1;
  record.created_by = caller.user_id();
  record.created_at = now;
  record.updated_at = now;
  std::vector<store::WorkspaceMemberRecord> members;
  if (request.add_creator) {
    store::WorkspaceMemberRecord creator;
    creator.organisation_id = organisation_id;
    creator.workspace_id = record.id;
    creator.user_id = caller.user_id();
    creator.workspace_role = store::WorkspaceRole::kAdmin;
    creator.joined_via = store::JoinedVia::kCreated;
    creator.member_type = store::MemberType::kUser;
    creator.added_by = caller.user_id();
    creator.joined_at = now;
    creator.updated_at = now;
    members.push_back(std::move(creator));
  }
  const auto events = space_creation_events(caller.user_id(), record, members);
  auto created = services.stores.workspace_store->create_workspace(record, members, events);
  if (!created) {
    if (is_name_taken(created.error())) {
      return fail(SpaceError::refused(409, "name_taken", "a space with this name already exists"));
    }
    return fail(SpaceError::from_store(std::move(created).error()));
  }

  if (apply_default_import) (void)services.neighbours->apply_organisation_default_import(record);
  start_default_channel(services, caller, record);
  return read_back(services, caller, organisation_id, record.id);
}

SpaceResult<WorkspaceView> create_space_for_import(const SpaceServices& services, const Caller& caller,
                                                   const std::string& organisation_id, NewSpace request) {
  RUK_CHECK(require_path_organisation(caller, organisation_id));
  if (caller.organisation_id() != organisation_id) {
    return fail(SpaceError::refused(403, "forbidden", "only the organisation's own members import into it"));
  }
  request.add_creator = true;
  return create_space(services, caller, organisation_id, request, false);
}

SpaceResult<WorkspaceView> set_space_archived(const SpaceServices& services, const Caller& caller,
                                              const AccessibleSpace& accessible, bool archive) {
  const store::WorkspaceRecord& stored = accessible.space;
  if (archive && stored.is_default) {
    return fail(SpaceError::refused(409, "default_workspace", "the organisation's default space can't be archived"));
  }
  const store::WorkspaceStatus wanted = archive ? store::WorkspaceStatus::kArchived : store::WorkspaceStatus::kActive;
  if (stored.status != wanted) {
    const Instant now = services.now();
    store::WorkspaceRecord next = stored;
    next.status = wanted;
    next.archived_at = archive ? std::optional(now) : std::nullopt;
    next.revision = stored.revision + 1;
    next.updated_at = now;
    const store::OutboxEvent event =
        archive ? events::build_event_envelope(
                      caller.user_id(), stored.organisation_id, stored.id,
                      events::Payload::of<events::PayloadKind::workspace_archived>(events::v1::WorkspaceArchived()))
                : events::build_event_envelope(
                      caller.user_id(), stored.organisation_id, stored.id,
                      events::Payload::of<events::PayloadKind::workspace_unarchived>(events::v1::WorkspaceUnarchived()));
    RUK_CHECK(from_store(services.stores.workspace_store->update_workspace(next, std::nullopt, std::span(&event, 1))));
    services.neighbours->notify_frontend_grants(std::span(&event, 1));
  }
  if (archive) {
    RUK_CHECK(services.neighbours->unbind_space_channels(stored.organisation_id, stored.id, "workspace_archived"));
  }
  return read_back(services, caller, stored.organisation_id, stored.id);
}

SpaceResult<WorkspaceView> archive_space(const SpaceServices& services, const Caller& caller,
                                         const std::string& organisation_id, const std::string& workspace_id,
                                         bool archive) {
  auto space = RUK_TRY(
      require_space_access(services, caller, organisation_id, workspace_id, SpaceAccess::kOrganisationAdmin));
  return set_space_archived(services, caller, space, archive);
}

SpaceResult<WorkspaceView> archive_space_as_system(const SpaceServices& services, const Caller& caller,
                                                   const std::string& organisation_id,
                                                   const std::string& workspace_id) {
  auto space = RUK_TRY(require_space(services, caller, organisation_id, workspace_id));
  return set_space_archived(services, caller, space, true);
}

}  // namespace ruk::domain
