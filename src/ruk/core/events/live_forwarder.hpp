// Turns each relayed event into the live hints of its space, or into a text
// for the personal subscribers of the person it concerns. Keeps no state;
// never fails: an event that does not decode is skipped. Safe from any thread.
#pragma once

#include <string_view>

#include "ruk/core/events/live_event_bus.hpp"
#include "ruk/core/store/records/outbox_event.hpp"

namespace ruk::events {

struct EventEnvelope;

// Publishes what a published event invalidates; the relay calls it once per event, in its order.
void forward_live_hints(const store::OutboxEvent& event, LiveEventBus& bus);

// As above, for an event's encoded envelope.
void forward_live_hints(std::string_view encoded_envelope, LiveEventBus& bus);

// As above, for an envelope already decoded.
void forward_live_hints(const EventEnvelope& envelope, LiveEventBus& bus);

}  // namespace ruk::events
