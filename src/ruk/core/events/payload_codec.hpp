// Writing and reading the bodies of payload messages, generically over the
// generated message descriptors, by the shared payload wire rules: unknown
// fields skipped and not kept, a known field with the wrong wire type refused,
// singular fields overwritten, repeated fields appended, nested messages merged.
// Internal to the envelope codec; safe from any thread on distinct messages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ruk/base/result.hpp"
#include "ruk/core/events/decode_error.hpp"
#include "ruk/core/events/payload_kind.hpp"
#include "ruk/core/events/wire.hpp"

namespace google::protobuf {
class Message;
}

namespace ruk::events::payload_codec {

// The default instance of the kind's message type.
const google::protobuf::Message& prototype(PayloadKind kind);

// Reads one occurrence of a message field (it must be length-delimited) and
// merges it into `message`, whose own fields are read with `budget`.
// On failure the context names the failing field, innermost first; the fields
// read before it stay changed.
Result<void, DecodeError> merge_occurrence(wire::Reader& reader, WireType type, google::protobuf::Message& message,
                                           int budget);

// The size of the message body; must precede write_body on the same message.
std::size_t body_size(const google::protobuf::Message& message);
std::uint8_t* write_body(const google::protobuf::Message& message, std::uint8_t* out);

}  // namespace ruk::events::payload_codec
