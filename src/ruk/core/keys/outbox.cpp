#include "ruk/core/keys/outbox.hpp"

#include "ruk/base/time.hpp"
#include "ruk/core/events/event_builder.hpp"

namespace ruk::keys {

store::OutboxEvent outbox_event(const events::EventEnvelope& envelope) {
  store::OutboxEvent row;
  row.id = envelope.id;
  row.shard = static_cast<std::int32_t>(events::event_shard(envelope.organisation_id));
  if (envelope.payload) row.subject = events::event_subject(envelope.payload->kind());
  row.organisation_id = envelope.organisation_id;
  row.payload = events::encode_event_envelope(envelope);
  if (envelope.occurred_at) {
    row.created_at = Instant::from_unix_nanos(envelope.occurred_at->seconds * 1'000'000'000 + envelope.occurred_at->nanos);
  }
  return row;
}

store::OutboxEvent new_outbox_event(std::optional<std::string_view> actor, std::string_view organisation_id,
                                    std::optional<std::string_view> workspace_id, events::Payload payload) {
  return outbox_event(events::make_event_envelope(actor, organisation_id, workspace_id, std::move(payload), ruk::now()));
}

}  // namespace ruk::keys
