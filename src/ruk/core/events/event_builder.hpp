// Filling in a new event's envelope: a fresh time-ordered id, the time in whole
// milliseconds, the actor from the caller or the task's actor context, the
// flow run in force, the organisation and space. Also the event's subject and
// its outbox shard. Safe from any thread; reads only the calling task's context.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/time.hpp"
#include "ruk/core/events/envelope.hpp"
#include "ruk/core/events/payload.hpp"

namespace ruk::events {

inline constexpr std::uint32_t kEventShardCount = 16;

// The outbox shard of an organisation's events, 0 to 15: the low four bits of
// the second byte of the SHA-256 digest of the organisation id.
std::uint32_t event_shard(std::string_view organisation_id);

// "ruk.events.v1." followed by the kind's event type name.
std::string event_subject(PayloadKind kind);

// The envelope of a new event that happened at `at` (truncated here to the
// millisecond). `actor` is the acting user the caller names, if any; the
// actor context in force is used instead when it names the same actor or
// when no actor is named.
[[nodiscard]] EventEnvelope make_event_envelope(std::optional<std::string_view> actor, std::string_view organisation_id,
                                  std::optional<std::string_view> workspace_id, Payload payload, Instant at);

Timestamp timestamp_of(Instant at);

}  // namespace ruk::events
