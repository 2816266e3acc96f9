// The envelope of every domain event in memory, and its byte encoding: the
// fields in ascending number except that the payload precedes `request_id`. Decoding follows the payload wire rules and names the failing
// field. Values and pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/core/events/decode_error.hpp"
#include "ruk/core/events/payload.hpp"

namespace ruk::events {

// Values of `actor_type`. A reader keeps any other int32 as it is.
namespace actor_type {
inline constexpr std::int32_t unspecified_actor = 0;
inline constexpr std::int32_t user_actor = 1;
inline constexpr std::int32_t system_actor = 4;
inline constexpr std::int32_t identity_actor = 6;
inline constexpr std::int32_t app_actor = 7;
}  // namespace actor_type

// google.protobuf.Timestamp: neither part is range-checked.
struct Timestamp {
  std::int64_t seconds = 0;
  std::int32_t nanos = 0;
  friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

struct EventEnvelope {
  std::string id;                          // 1
  std::optional<Timestamp> occurred_at;    // 2
  std::string actor_user_id;               // 3
  std::string organisation_id;             // 4
  std::int32_t actor_type = 0;             // 5
  std::string agent_id;                    // 6
  std::string api_key_id;                  // 7
  std::string workspace_id;                // 8
  std::string conversation_id;             // 9
  std::optional<Payload> payload;          // the kind's field number, 10 to 473
  std::string request_id;                  // 19
  std::string workflow_run_id;             // 1000
  std::string app_instance_id;             // 1001
  std::string share_link_id;               // 1002

  friend bool operator==(const EventEnvelope&, const EventEnvelope&) = default;
};

// The encoded bytes, held in a string as the outbox keeps them.
using EncodedEnvelope = std::string;

// The exact number of bytes encode_event_envelope produces.
[[nodiscard]] std::size_t encoded_event_envelope_len(const EventEnvelope& envelope);

[[nodiscard]] EncodedEnvelope encode_event_envelope(const EventEnvelope& envelope);

[[nodiscard]] Result<EventEnvelope, DecodeError> decode_event_envelope(std::span<const std::uint8_t> bytes);
[[nodiscard]] Result<EventEnvelope, DecodeError> decode_event_envelope(std::string_view bytes);

}  // namespace ruk::events
