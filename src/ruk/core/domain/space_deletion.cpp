#include "ruk/core/domain/space_deletion.hpp"

#include <algorithm>

#include "ruk/base/ids.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/core/domain/deletion_cascade.hpp"
#include "ruk/core/domain/space_access.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "ruk/events/v1/spaces.pb.h"

namespace ruk::domain {

namespace {

template <events::PayloadKind K>
store::OutboxEvent deletion_event(const store::WorkspaceRecord& space, events::PayloadMessage<K> message) {
  const store::WorkspaceDeletion& deletion = *space.deletion;
  const std::string key = std::string(events::event_type_name(K)) + ":" + space.organisation_id + ":" + space.id +
                          ":" + std::to_string(deletion.purge_after.unix_millis());
  auto event = events::build_event_envelope_at(deletion.deleted_by, space.organisation_id, space.id,
                                               events::Payload::of<K>(std::move(message)), deletion.deleted_at);
  return events::with_event_id_and_time(std::move(event), derived_event_id(key, deletion.deleted_at),
                                        deletion.deleted_at);
}

SpaceError deleted_space_not_found() { return SpaceError::not_found("deleted space"); }

}  // namespace

std::string derived_event_id(std::string_view key, Instant at) {
  const Sha256Digest h = sha256(key);
  const std::int64_t millis = std::max<std::int64_t>(at.unix_millis(), 0);
  UuidBytes bytes{};
  for (int i = 0; i < 6; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(millis >> (8 * (5 - i)));
  bytes[6] = static_cast<std::uint8_t>(0x70 | (h[0] & 0x0F));
  bytes[7] = h[1];
  bytes[8] = static_cast<std::uint8_t>(0x80 | (h[2] & 0x3F));
  for (std::size_t i = 9; i < 16; ++i) bytes[i] = h[i - 6];
  return uuid_to_string(bytes);
}

std::vector<store::OutboxEvent> deletion_events(const store::WorkspaceRecord& space) {
  std::vector<store::OutboxEvent> out;
  if (!space.deletion) return out;
  if (space.deletion->active_before) {
    out.push_back(deletion_event<events::PayloadKind::workspace_archived>(space, events::v1::WorkspaceArchived()));
  }
  events::v1::WorkspaceDeleted deleted;
  deleted.mutable_purge_after()->set_seconds(space.deletion->purge_after.unix_seconds());
  deleted.mutable_purge_after()->set_nanos(space.deletion->purge_after.subsec_nanos());
  out.push_back(deletion_event<events::PayloadKind::workspace_deleted>(space, std::move(deleted)));
  return out;
}

std::optional<DeletedWorkspaceView> deleted_workspace_view(const store::WorkspaceRecord& space) {
  if (!space.deletion) return std::nullopt;
  return DeletedWorkspaceView{space.id,
                              space.organisation_id,
                              space.name,
                              space.colour,
                              space.deletion->active_before ? store::WorkspaceStatus::kActive
                                                            : store::WorkspaceStatus::kArchived,
                              space.deletion->deleted_at,
                              space.deletion->deleted_by,
                              space.deletion->purge_after};
}

bool if_match_satisfied(const std::optional<std::string>& if_match, std::uint64_t revision) {
  if (!if_match || *if_match == "*") return true;
  std::string_view tag = *if_match;
  if (tag.starts_with("W/")) tag.remove_prefix(2);
  while (!tag.empty() && tag.front() == '"') tag.remove_prefix(1);
  while (!tag.empty() && tag.back() == '"') tag.remove_suffix(1);
  return tag == "r" + std::to_string(revision);
}

SpaceResult<std::optional<store::WorkspaceRecord>> mark_space_deleted(const SpaceServices& services,
                                                                      const store::WorkspaceRecord& space,
                                                                      const std::string& actor_user_id,
                                                                      const std::optional<std::string>& if_match,
                                                                      Instant now) {
  store::WorkspaceStore& spaces = *services.stores.workspace_store;
  store::WorkspaceRecord read = space;
  // Each repetition follows a concurrent change that the store refused us for.
  for (;;) {
    if (read.deletion) {
      const auto events = deletion_events(read);
      if (RUK_TRY(from_store(spaces.mark_workspace_deleted(read, read.revision, events)))) {
        services.neighbours->notify_frontend_grants(events);
      }
      return std::optional(std::move(read));
    }
    store::WorkspaceRecord marked = read;
    marked.deletion = store::WorkspaceDeletion{now, actor_user_id, now.plus(kDeletionGracePeriod),
                                               read.status == store::WorkspaceStatus::kActive};
    if (read.status == store::WorkspaceStatus::kActive) marked.archived_at = now;
    marked.status = store::WorkspaceStatus::kArchived;
    marked.revision = read.revision + 1;
    marked.updated_at = now;
    const auto events = deletion_events(marked);
    if (RUK_TRY(from_store(spaces.mark_workspace_deleted(marked, read.revision, events)))) {
      services.neighbours->notify_frontend_grants(events);
      return std::optional(std::move(marked));
    }
    auto fresh = RUK_TRY(from_store(spaces.get_workspace(read.organisation_id, read.id)));
    if (!fresh) return fail(SpaceError::not_found("space"));
    if (!fresh->deletion && (if_match || fresh->revision == read.revision)) {
      return std::optional<store::WorkspaceRecord>();
    }
    read = std::move(*fresh);
  }
}

SpaceResult<void> require_space_deletion_admin(const Caller& caller, const std::string& organisation_id) {
  RUK_CHECK(require_organisation_admin(caller, organisation_id));
  if (caller.organisation_id() != organisation_id) {
    return fail(SpaceError::refused(403, "forbidden",
                                    "only the organisation's own owners and admins delete and restore its spaces"));
  }
  return {};
}

SpaceResult<DeleteSpaceOutcome> delete_space(const SpaceServices& services, const Caller& caller,
                                             const std::string& organisation_id, const std::string& workspace_id,
                                             const std::optional<std::string>& if_match) {
  RUK_CHECK(require_space_deletion_admin(caller, organisation_id));
  RUK_CHECK(require_step_up(caller));
  const auto shared_imports = RUK_TRY(shared_import_space_ids(services, organisation_id));
  auto space = RUK_TRY(from_store(services.stores.workspace_store->get_workspace(organisation_id, workspace_id)));
  if (!space) return fail(SpaceError::not_found("space"));

  const auto changed = [&]() -> SpaceResult<DeleteSpaceOutcome> {
    return DeleteSpaceOutcome(SpaceChanged{RUK_TRY(get_space(services, caller, organisation_id, workspace_id))});
  };
  if (!space->deletion && !if_match_satisfied(if_match, space->revision)) return changed();
  if (space->is_default) {
    return fail(SpaceError::refused(409, "default_workspace", "the organisation's default space can't be deleted"));
  }
  if (!space->deletion && shared_imports.contains(workspace_id)) {
    return fail(SpaceError::refused(409, "shared_import",
                                    "other spaces use this import space's agents, so it can't be deleted"));
  }
  auto marked = RUK_TRY(mark_space_deleted(services, *space, caller.user_id(), if_match, services.now()));
  if (!marked) return changed();
  RUK_CHECK(cascade_space_deletion(services, *marked, caller.user_id()));
  return DeleteSpaceOutcome(*deleted_workspace_view(*marked));
}

SpaceResult<WorkspaceView> restore_space(const SpaceServices& services, const Caller& caller,
                                         const std::string& organisation_id, const std::string& workspace_id) {
  RUK_CHECK(require_space_deletion_admin(caller, organisation_id));
  RUK_CHECK(require_step_up(caller));
  auto space = RUK_TRY(from_store(services.stores.workspace_store->get_workspace(organisation_id, workspace_id)));
  if (!space || !space->deletion) return fail(deleted_space_not_found());
  const store::WorkspaceDeletion deletion = *space->deletion;
  const Instant now = services.now();
  if (now >= deletion.purge_after.minus(kRestoreCutOff)) {
    return fail(
        SpaceError::refused(409, "purge_due", "its restore window has closed, and it's due to be deleted for good"));
  }
  RUK_CHECK(services.neighbours->unbind_space_channels(organisation_id, workspace_id, "workspace_deleted"));

  store::WorkspaceRecord restored = *space;
  restored.deletion.reset();
  restored.status = deletion.active_before ? store::WorkspaceStatus::kActive : store::WorkspaceStatus::kArchived;
  if (deletion.active_before) {
    restored.archived_at.reset();
  } else if (!restored.archived_at) {
    restored.archived_at = deletion.deleted_at;
  }
  restored.revision = space->revision + 1;
  restored.updated_at = now;
  std::vector<store::OutboxEvent> events;
  events::v1::WorkspaceRestored message;
  message.set_status(std::string(store::to_text(restored.status)));
  events.push_back(events::build_event_envelope(
      caller.user_id(), organisation_id, workspace_id,
      events::Payload::of<events::PayloadKind::workspace_restored>(std::move(message))));
  if (deletion.active_before) {
    events.push_back(events::build_event_envelope(
        caller.user_id(), organisation_id, workspace_id,
        events::Payload::of<events::PayloadKind::workspace_unarchived>(events::v1::WorkspaceUnarchived())));
  }
  if (!RUK_TRY(from_store(services.stores.workspace_store->restore_workspace(restored, deletion.purge_after, events)))) {
    return fail(deleted_space_not_found());
  }
  return get_space(services, caller, organisation_id, workspace_id);
}

SpaceResult<std::set<std::string>> hidden_space_ids(const SpaceServices& services, const std::string& organisation_id,
                                                    const std::vector<store::WorkspaceRecord>& spaces) {
  std::set<std::string> deleted;
  for (const auto& space : spaces)
    if (space.deletion) deleted.insert(space.id);
  if (deleted.empty()) return deleted;
  std::set<std::string> hidden = deleted;
  for (const auto& share : RUK_TRY(services.neighbours->list_share_spaces(organisation_id))) {
    if (deleted.contains(share.parent_workspace_id)) hidden.insert(share.workspace_id);
  }
  return hidden;
}

SpaceResult<std::vector<store::WorkspaceRecord>> list_live_spaces(const SpaceServices& services,
                                                                  const std::string& organisation_id) {
  auto spaces = RUK_TRY(from_store(services.stores.workspace_store->list_workspaces(organisation_id)));
  const auto hidden = RUK_TRY(hidden_space_ids(services, organisation_id, spaces));
  std::erase_if(spaces, [&](const store::WorkspaceRecord& space) { return hidden.contains(space.id); });
  return spaces;
}

}  // namespace ruk::domain
