// The payload kinds of an event: each is one member of the envelope's payload
// oneof, named after its event type, with the field number as its value.
// Pure lookups over constant tables; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ruk::events {

enum class PayloadKind : std::uint16_t {
#define RUK_PAYLOAD_KIND(tag, name, event_type, Message) name = tag,
#include "ruk/core/events/payload_kinds.inc"
#undef RUK_PAYLOAD_KIND
};

// The field number of the kind in the envelope's payload oneof.
constexpr std::uint32_t payload_tag(PayloadKind kind) { return static_cast<std::uint32_t>(kind); }

// The kind whose field number is `tag`, or none for a number that is no payload kind.
std::optional<PayloadKind> payload_kind_from_tag(std::uint32_t tag);

// The event type name, for example "folder.created".
std::string_view event_type_name(PayloadKind kind);

// The message type that carries the kind, for example "AgentAskChange".
std::string_view payload_message_name(PayloadKind kind);

// Every kind in ascending field-number order.
std::span<const PayloadKind> all_payload_kinds();

}  // namespace ruk::events
