// Building the outbox record of a new event: the envelope of make_event_envelope,
// encoded, with its id, shard, subject and time. Domain code hands the record to
// the store call that makes the change, so that both are stored or neither.
// Safe from any thread; reads only the calling task's contexts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/time.hpp"
#include "ruk/core/events/payload.hpp"
#include "ruk/core/store/records/outbox_event.hpp"

namespace ruk::events {

// A new event about `payload`, happening now.
[[nodiscard]] store::OutboxEvent build_event_envelope(std::optional<std::string_view> actor,
                                                      std::string_view organisation_id,
                                                      std::optional<std::string_view> workspace_id, Payload payload);

// As above, happening at `at` (truncated to the millisecond).
[[nodiscard]] store::OutboxEvent build_event_envelope_at(std::optional<std::string_view> actor,
                                                         std::string_view organisation_id,
                                                         std::optional<std::string_view> workspace_id, Payload payload,
                                                         Instant at);

struct ConversationEventScope {
  std::string_view organisation_id;
  std::optional<std::string_view> workspace_id;  // when the conversation belongs to a space
  std::string_view conversation_id;
};

// A new event about a conversation: built as above, then given the conversation.
[[nodiscard]] store::OutboxEvent conversation_event_envelope(std::optional<std::string_view> actor,
                                                             const ConversationEventScope& scope, Payload payload);

// Sets the conversation of a stored event's envelope in place (an empty text
// clears it). An event whose envelope does not decode is left exactly as it was.
void set_envelope_conversation_id(store::OutboxEvent& event, std::string_view conversation_id);

// Gives a built event an id and a time fixed beforehand: the record's and,
// when the envelope decodes, the envelope's. Subject, shard and organisation stay.
[[nodiscard]] store::OutboxEvent with_event_id_and_time(store::OutboxEvent event, std::string id, Instant at);

}  // namespace ruk::events
