#include "ruk/core/events/outbox_builder.hpp"

#include "ruk/core/events/envelope.hpp"
#include "ruk/core/events/event_builder.hpp"

namespace ruk::events {

store::OutboxEvent build_event_envelope(std::optional<std::string_view> actor, std::string_view organisation_id,
                                        std::optional<std::string_view> workspace_id, Payload payload) {
  return build_event_envelope_at(actor, organisation_id, workspace_id, std::move(payload), now());
}

store::OutboxEvent build_event_envelope_at(std::optional<std::string_view> actor, std::string_view organisation_id,
                                           std::optional<std::string_view> workspace_id, Payload payload,
                                           Instant at) {
  const Instant occurred = at.truncated_to_millis();
  const PayloadKind kind = payload.kind();
  EventEnvelope envelope = make_event_envelope(actor, organisation_id, workspace_id, std::move(payload), occurred);
  store::OutboxEvent event;
  event.id = envelope.id;
  event.shard = static_cast<std::int32_t>(event_shard(organisation_id));
  event.subject = event_subject(kind);
  event.organisation_id = std::string(organisation_id);
  event.payload = encode_event_envelope(envelope);
  event.created_at = occurred;
  return event;
}

store::OutboxEvent conversation_event_envelope(std::optional<std::string_view> actor,
                                               const ConversationEventScope& scope, Payload payload) {
  store::OutboxEvent event = build_event_envelope(actor, scope.organisation_id, scope.workspace_id, std::move(payload));
  set_envelope_conversation_id(event, scope.conversation_id);
  return event;
}

void set_envelope_conversation_id(store::OutboxEvent& event, std::string_view conversation_id) {
  auto envelope = decode_event_envelope(event.payload);
  if (!envelope) return;
  envelope->conversation_id = std::string(conversation_id);
  event.payload = encode_event_envelope(*envelope);
}

store::OutboxEvent with_event_id_and_time(store::OutboxEvent event, std::string id, Instant at) {
  if (auto envelope = decode_event_envelope(event.payload)) {
    envelope->id = id;
    envelope->occurred_at = timestamp_of(at);
    event.payload = encode_event_envelope(*envelope);
  }
  event.id = std::move(id);
  event.created_at = at;
  return event;
}

}  // namespace ruk::events
