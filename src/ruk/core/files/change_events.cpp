#include "ruk/core/files/change_events.hpp"

#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/events/v1/spaces.pb.h"

namespace ruk::files {

std::optional<std::string> reaching_space_for_write(const SpaceAccess& access) {
  if (access.own_rights.write || !access.reached_items || access.reached_items->empty()) return std::nullopt;
  return access.reached_items->front();
}

std::vector<store::OutboxEvent> file_change_events(const SpaceAccess& access, std::string_view item_id,
                                                   store::EntryKind kind, std::string_view change,
                                                   std::int32_t version) {
  std::vector<store::OutboxEvent> out;
  const auto reaching = reaching_space_for_write(access);
  if (!reaching) return out;
  events::v1::WorkspaceConnectionFileWritten written;
  written.set_target_workspace_id(access.space.id);
  written.set_origin_workspace_id(*reaching);
  written.set_entry_id(std::string(item_id));
  written.set_entry_kind(std::string(store::to_text(kind)));
  written.set_operation(std::string(change));
  written.set_version(version);
  const auto& organisation = access.space.organisation_id;
  for (const std::string& scope : {access.space.id, *reaching}) {
    out.push_back(events::build_event_envelope(
        std::nullopt, organisation, scope,
        events::Payload::of<events::PayloadKind::workspace_connection_file_written>(written)));
  }
  return out;
}

std::optional<store::ConnectionWrite> connection_write_record(const SpaceAccess& access, std::string_view item_id,
                                                             store::EntryKind kind, Instant now) {
  const auto reaching = reaching_space_for_write(access);
  if (!reaching) return std::nullopt;
  return store::ConnectionWrite{access.space.organisation_id, access.space.id, *reaching, std::string(item_id), now,
                                kind};
}

}  // namespace ruk::files
