#include "ruk/core/domain/area_events.hpp"

#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/events/v1/access.pb.h"
#include "ruk/events/v1/conversations.pb.h"

namespace ruk::domain {
namespace {

template <class Repeated>
void copy_texts(Repeated* target, const std::vector<std::string>& texts) {
  for (const auto& t : texts) target->Add(std::string(t));
}

}  // namespace

store::OutboxEvent conversation_event(std::optional<std::string_view> actor, const store::ConversationRecord& conversation,
                                      events::Payload payload) {
  std::optional<std::string_view> workspace;
  if (conversation.workspace_id) workspace = *conversation.workspace_id;
  return events::conversation_event_envelope(actor, {conversation.organisation_id, workspace, conversation.id},
                                             std::move(payload));
}

store::OutboxEvent profile_updated_event(std::string_view organisation_id, std::string_view user_id,
                                         const std::vector<std::string>& changed_fields) {
  events::PayloadMessage<events::PayloadKind::user_profile_updated> message;
  message.set_user_id(std::string(user_id));
  copy_texts(message.mutable_changed_fields(), changed_fields);
  return events::build_event_envelope(user_id, organisation_id, std::nullopt,
                                      events::Payload::of<events::PayloadKind::user_profile_updated>(std::move(message)));
}

store::OutboxEvent channel_updated_event(std::optional<std::string_view> actor, const ChannelScope& channel,
                                         const std::vector<std::string>& changed_fields, std::string_view file_id) {
  events::PayloadMessage<events::PayloadKind::channel_updated> message;
  message.set_channel_id(channel.channel_id);
  copy_texts(message.mutable_changed_fields(), changed_fields);
  message.set_by(std::string(actor.value_or("")));
  message.set_file_id(std::string(file_id));
  return events::build_event_envelope(actor, channel.organisation_id, channel.workspace_id,
                                      events::Payload::of<events::PayloadKind::channel_updated>(std::move(message)));
}

store::OutboxEvent channel_updated_event(std::optional<std::string_view> actor, const store::ChannelRecord& channel,
                                         const std::vector<std::string>& changed_fields, std::string_view file_id) {
  return channel_updated_event(actor, ChannelScope{channel.organisation_id, channel.workspace_id, channel.id},
                               changed_fields, file_id);
}

store::OutboxEvent scim_settings_changed_event(std::optional<std::string_view> actor, std::string_view organisation_id,
                                               bool enabled, bool members_can_create_organisations) {
  events::PayloadMessage<events::PayloadKind::scim_settings_changed> message;
  message.set_enabled(enabled);
  message.set_members_can_create_organisations(members_can_create_organisations);
  return events::build_event_envelope(actor, organisation_id, std::nullopt,
                                      events::Payload::of<events::PayloadKind::scim_settings_changed>(std::move(message)));
}

store::OutboxEvent access_grant_changed_event(const std::optional<std::string>& acting_user, const AccessGrant& grant,
                                              std::string_view role, std::string_view previous_role) {
  events::PayloadMessage<events::PayloadKind::access_grant_changed> message;
  message.set_user_id(grant.user_id);
  message.set_target(grant.target);
  message.set_source(grant.source);
  message.set_role(std::string(role));
  message.set_previous_role(std::string(previous_role));
  std::optional<std::string_view> actor;
  if (acting_user && !acting_user->empty()) actor = *acting_user;
  std::optional<std::string_view> space;
  if (grant.target != "organisation") space = grant.target;
  return events::build_event_envelope(actor, grant.organisation_id, space,
                                      events::Payload::of<events::PayloadKind::access_grant_changed>(std::move(message)));
}

std::vector<store::OutboxEvent> access_grant_removal_events(const std::optional<std::string>& acting_user,
                                                            std::span<const AccessGrant> grants) {
  std::vector<store::OutboxEvent> out;
  out.reserve(grants.size());
  for (const auto& grant : grants) out.push_back(access_grant_changed_event(acting_user, grant, "", grant.role));
  return out;
}

}  // namespace ruk::domain
