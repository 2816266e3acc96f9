#include "ruk/core/identity/identity_events.hpp"

#include "ruk/core/events/envelope.hpp"
#include "ruk/core/events/event_builder.hpp"
#include "ruk/events/v1/access.pb.h"

namespace ruk::identity {

store::OutboxEvent outbox_event(std::optional<std::string_view> actor, std::string_view organisation_id,
                                events::Payload payload, Instant at) {
  const auto kind = payload.kind();
  auto envelope = events::make_event_envelope(actor, organisation_id, std::nullopt, std::move(payload), at);
  auto bytes = events::encode_event_envelope(envelope);
  store::OutboxEvent event;
  event.id = envelope.id;
  event.shard = static_cast<std::int32_t>(events::event_shard(organisation_id));
  event.subject = events::event_subject(kind);
  event.organisation_id = std::string(organisation_id);
  event.payload.assign(bytes.begin(), bytes.end());
  event.created_at = at;
  return event;
}

store::OutboxEvent user_updated_event(std::string_view organisation_id, std::string_view user_id,
                                      const std::vector<std::string>& changed_fields, std::string_view role,
                                      std::string_view status, Instant at) {
  events::v1::UserUpdated message;
  message.set_user_id(std::string(user_id));
  for (const auto& field : changed_fields) message.add_changed_fields(field);
  message.set_role(std::string(role));
  message.set_status(std::string(status));
  return outbox_event(std::nullopt, organisation_id,
                      events::Payload::of<events::PayloadKind::user_updated>(std::move(message)), at);
}

store::OutboxEvent user_logged_in_event(std::string_view organisation_id, std::string_view user_id,
                                        std::string_view method, Instant at) {
  events::v1::UserLoggedIn message;
  message.set_user_id(std::string(user_id));
  message.set_method(std::string(method));
  return outbox_event(user_id, organisation_id,
                      events::Payload::of<events::PayloadKind::user_logged_in>(std::move(message)), at);
}

store::OutboxEvent login_refused_event(std::string_view organisation_id, std::string_view user_id,
                                       std::string_view reason, Instant at) {
  events::v1::LoginRefused message;
  message.set_user_id(std::string(user_id));
  message.set_reason(std::string(reason));
  return outbox_event(user_id, organisation_id,
                      events::Payload::of<events::PayloadKind::user_login_refused>(std::move(message)), at);
}

store::OutboxEvent magic_link_requested_event(std::string_view organisation_id, std::string_view user_id,
                                              Instant at) {
  events::v1::MagicLinkRequested message;
  message.set_user_id(std::string(user_id));
  return outbox_event(std::nullopt, organisation_id,
                      events::Payload::of<events::PayloadKind::user_magic_link_requested>(std::move(message)), at);
}

store::OutboxEvent magic_link_used_event(std::string_view organisation_id, std::string_view user_id, Instant at) {
  events::v1::MagicLinkUsed message;
  message.set_user_id(std::string(user_id));
  return outbox_event(std::nullopt, organisation_id,
                      events::Payload::of<events::PayloadKind::user_magic_link_used>(std::move(message)), at);
}

store::OutboxEvent organisation_updated_event(std::string_view organisation_id,
                                              const std::vector<std::string>& changed_fields, Instant at) {
  events::v1::OrganisationUpdated message;
  message.set_organisation_id(std::string(organisation_id));
  for (const auto& field : changed_fields) message.add_changed_fields(field);
  return outbox_event(std::nullopt, organisation_id,
                      events::Payload::of<events::PayloadKind::organisation_updated>(std::move(message)), at);
}

}  // namespace ruk::identity
