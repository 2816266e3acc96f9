#include "ruk/core/domain/workspace_events.hpp"

#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/events/v1/spaces.pb.h"

namespace ruk::domain {

store::OutboxEvent publish_member_added_event(std::optional<std::string_view> actor,
                                              const store::WorkspaceMemberRecord& member) {
  events::v1::WorkspaceMemberAdded message;
  message.set_user_id(member.user_id);
  message.set_workspace_role(std::string(store::to_text(member.workspace_role)));
  message.set_joined_via(std::string(store::to_text(member.joined_via)));
  return events::build_event_envelope(
      actor, member.organisation_id, member.workspace_id,
      events::Payload::of<events::PayloadKind::workspace_member_added>(std::move(message)));
}

std::vector<store::OutboxEvent> space_creation_events(std::optional<std::string_view> actor,
                                                      const store::WorkspaceRecord& record,
                                                      std::span<const store::WorkspaceMemberRecord> members) {
  events::v1::WorkspaceCreated message;
  message.set_name(record.name);
  message.set_is_default(record.is_default);
  std::vector<store::OutboxEvent> out;
  out.push_back(events::build_event_envelope(
      actor, record.organisation_id, record.id,
      events::Payload::of<events::PayloadKind::workspace_created>(std::move(message))));
  for (const auto& member : members) out.push_back(publish_member_added_event(actor, member));
  return out;
}

}  // namespace ruk::domain
