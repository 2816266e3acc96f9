// Turns a built event envelope into the outbox row that a store write appends with its change.
// Pure; safe from any thread.
#pragma once

#include <optional>
#include <string_view>

#include "ruk/core/events/envelope.hpp"
#include "ruk/core/events/payload.hpp"
#include "ruk/core/store/records/outbox_event.hpp"

namespace ruk::keys {

[[nodiscard]] store::OutboxEvent outbox_event(const events::EventEnvelope& envelope);

// Builds the envelope (actor, organisation, optional space, payload, now) and its outbox row.
[[nodiscard]] store::OutboxEvent new_outbox_event(std::optional<std::string_view> actor,
                                                  std::string_view organisation_id,
                                                  std::optional<std::string_view> workspace_id,
                                                  events::Payload payload);

}  // namespace ruk::keys
