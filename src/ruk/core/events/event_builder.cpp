#include "ruk/core/events/event_builder.hpp"

#include "ruk/base/ids.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/core/events/actor_context.hpp"

namespace ruk::events {

std::uint32_t event_shard(std::string_view organisation_id) {
  return sha256(organisation_id)[1] & 0x0F;
}

std::string event_subject(PayloadKind kind) {
  std::string subject = "ruk.events.v1.";
  subject += event_type_name(kind);
  return subject;
}

Timestamp timestamp_of(Instant at) { return Timestamp{at.unix_seconds(), at.subsec_nanos()}; }

EventEnvelope make_event_envelope(std::optional<std::string_view> actor, std::string_view organisation_id,
                                  std::optional<std::string_view> workspace_id, Payload payload, Instant at) {
  EventEnvelope e;
  e.id = new_uuid_v7_string();
  e.occurred_at = timestamp_of(at.truncated_to_millis());

  const EventActorContext* context = ActorContextSlot::get();
  if (context != nullptr && (!actor || *actor == context->actor_user_id)) {
    e.actor_user_id = context->actor_user_id;
    e.api_key_id = context->api_key_id.value_or("");
    e.app_instance_id = context->app_instance_id.value_or("");
    e.share_link_id = context->share_link_id.value_or("");
    e.actor_type = context->app_instance_id && !context->share_link_id ? actor_type::app_actor
                                                                       : actor_type::identity_actor;
  } else {
    // A context for another actor lends nothing to an event about this one.
    e.actor_user_id = actor ? std::string(*actor) : std::string();
    e.actor_type = actor ? actor_type::user_actor : actor_type::system_actor;
  }

  if (const std::string* run = FlowRunContextSlot::get()) e.workflow_run_id = *run;
  e.organisation_id = std::string(organisation_id);
  if (workspace_id) e.workspace_id = std::string(*workspace_id);
  e.payload = std::move(payload);
  return e;
}

}  // namespace ruk::events
