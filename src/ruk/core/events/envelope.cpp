#include "ruk/core/events/envelope.hpp"

#include <google/protobuf/message.h>

#include <cstring>
#include <string_view>

#include "ruk/core/events/payload_codec.hpp"
#include "ruk/core/events/wire.hpp"

namespace ruk::events {
namespace {

using wire::varint_size;
using wire::write_varint;

constexpr std::string_view kEnvelope = "EventEnvelope";
constexpr std::string_view kTimestamp = "Timestamp";

// Field numbers of the envelope's own fields.
enum Field : std::uint32_t {
  f_id = 1,
  f_occurred_at = 2,
  f_actor_user_id = 3,
  f_organisation_id = 4,
  f_actor_type = 5,
  f_agent_id = 6,
  f_api_key_id = 7,
  f_workspace_id = 8,
  f_conversation_id = 9,
  f_request_id = 19,
  f_workflow_run_id = 1000,
  f_app_instance_id = 1001,
  f_share_link_id = 1002,
};

std::size_t string_field_size(std::uint32_t field, const std::string& value) {
  if (value.empty()) return 0;
  return varint_size(wire::make_key(field, WireType::length_delimited)) + varint_size(value.size()) + value.size();
}

std::uint8_t* write_string_field(std::uint8_t* out, std::uint32_t field, const std::string& value) {
  if (value.empty()) return out;
  out = write_varint(out, wire::make_key(field, WireType::length_delimited));
  out = write_varint(out, value.size());
  std::memcpy(out, value.data(), value.size());
  return out + value.size();
}

std::size_t timestamp_body_size(const Timestamp& t) {
  std::size_t n = 0;
  if (t.seconds != 0) n += 1 + varint_size(static_cast<std::uint64_t>(t.seconds));
  // A negative int32 is sign-extended to 64 bits on the wire.
  if (t.nanos != 0) n += 1 + varint_size(static_cast<std::uint64_t>(static_cast<std::int64_t>(t.nanos)));
  return n;
}

// The sizes of everything around the payload body, and the body itself, worked out once.
struct Layout {
  std::size_t total = 0;
  std::size_t payload_body = 0;
  std::size_t timestamp_body = 0;
};

Layout layout_of(const EventEnvelope& e) {
  Layout l;
  std::size_t n = 0;
  n += string_field_size(f_id, e.id);
  if (e.occurred_at) {
    l.timestamp_body = timestamp_body_size(*e.occurred_at);
    n += 1 + varint_size(l.timestamp_body) + l.timestamp_body;
  }
  n += string_field_size(f_actor_user_id, e.actor_user_id);
  n += string_field_size(f_organisation_id, e.organisation_id);
  if (e.actor_type != 0) n += 1 + varint_size(static_cast<std::uint64_t>(static_cast<std::int64_t>(e.actor_type)));
  n += string_field_size(f_agent_id, e.agent_id);
  n += string_field_size(f_api_key_id, e.api_key_id);
  n += string_field_size(f_workspace_id, e.workspace_id);
  n += string_field_size(f_conversation_id, e.conversation_id);
  if (e.payload) {
    l.payload_body = payload_codec::body_size(e.payload->message());
    n += varint_size(wire::make_key(payload_tag(e.payload->kind()), WireType::length_delimited)) +
         varint_size(l.payload_body) + l.payload_body;
  }
  n += string_field_size(f_request_id, e.request_id);
  n += string_field_size(f_workflow_run_id, e.workflow_run_id);
  n += string_field_size(f_app_instance_id, e.app_instance_id);
  n += string_field_size(f_share_link_id, e.share_link_id);
  l.total = n;
  return l;
}

// --- decoding ---

Result<void, DecodeError> read_string(wire::Reader& reader, WireType type, std::string& out) {
  auto text = reader.string(type);
  if (!text) {
    if (text.error().kind() == DecodeErrorKind::invalid_string) out.clear();
    return fail(std::move(text).error());
  }
  out.assign(text->data(), text->size());
  return {};
}

Result<void, DecodeError> merge_timestamp(wire::Reader& reader, WireType type, Timestamp& t, int budget) {
  if (type != WireType::length_delimited) {
    return fail(DecodeError::unexpected_wire_type(type, WireType::length_delimited));
  }
  const std::uint64_t len = RUK_TRY(reader.varint());
  if (len > reader.remaining()) return fail(DecodeError::buffer_underflow());
  const std::uint8_t* const end = reader.position() + len;
  while (reader.position() < end) {
    const wire::Key key = RUK_TRY(reader.key());
    if (key.field == 1 || key.field == 2) {
      auto value = reader.varint_field(key.type);
      if (!value) {
        DecodeError error = std::move(value).error();
        error.push(kTimestamp, key.field == 1 ? "seconds" : "nanos");
        return fail(std::move(error));
      }
      if (key.field == 1) {
        t.seconds = static_cast<std::int64_t>(*value);
      } else {
        t.nanos = static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
      }
      continue;
    }
    RUK_CHECK(reader.skip(key, budget));
  }
  if (reader.position() != end) return fail(DecodeError::delimited_length_exceeded());
  return {};
}

// Merges one payload occurrence: into the held message when the kind is the same,
// else into a fresh message that replaces the held payload only once read in full.
Result<void, DecodeError> merge_payload(wire::Reader& reader, WireType type, PayloadKind kind,
                                        std::optional<Payload>& payload) {
  constexpr int budget = wire::kEnvelopeBudget - 1;
  if (payload && payload->kind() == kind) {
    return payload_codec::merge_occurrence(reader, type, payload->mutable_message(), budget);
  }
  Payload fresh = Payload::empty(kind);
  RUK_CHECK(payload_codec::merge_occurrence(reader, type, fresh.mutable_message(), budget));
  payload = std::move(fresh);
  return {};
}

std::string* string_field(EventEnvelope& e, std::uint32_t field) {
  switch (field) {
    case f_id: return &e.id;
    case f_actor_user_id: return &e.actor_user_id;
    case f_organisation_id: return &e.organisation_id;
    case f_agent_id: return &e.agent_id;
    case f_api_key_id: return &e.api_key_id;
    case f_workspace_id: return &e.workspace_id;
    case f_conversation_id: return &e.conversation_id;
    case f_request_id: return &e.request_id;
    case f_workflow_run_id: return &e.workflow_run_id;
    case f_app_instance_id: return &e.app_instance_id;
    case f_share_link_id: return &e.share_link_id;
    default: return nullptr;
  }
}

std::string_view field_name(std::uint32_t field) {
  switch (field) {
    case f_id: return "id";
    case f_occurred_at: return "occurred_at";
    case f_actor_user_id: return "actor_user_id";
    case f_organisation_id: return "organisation_id";
    case f_actor_type: return "actor_type";
    case f_agent_id: return "agent_id";
    case f_api_key_id: return "api_key_id";
    case f_workspace_id: return "workspace_id";
    case f_conversation_id: return "conversation_id";
    case f_request_id: return "request_id";
    case f_workflow_run_id: return "workflow_run_id";
    case f_app_instance_id: return "app_instance_id";
    case f_share_link_id: return "share_link_id";
    default: return "payload";
  }
}

Result<void, DecodeError> read_envelope_field(wire::Reader& reader, wire::Key key, EventEnvelope& e) {
  if (std::string* text = string_field(e, key.field)) return read_string(reader, key.type, *text);
  if (key.field == f_occurred_at) {
    if (!e.occurred_at) e.occurred_at.emplace();
    return merge_timestamp(reader, key.type, *e.occurred_at, wire::kEnvelopeBudget - 1);
  }
  if (key.field == f_actor_type) {
    const std::uint64_t value = RUK_TRY(reader.varint_field(key.type));
    e.actor_type = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return {};
  }
  // The caller passes only known numbers, so this is a payload kind.
  return merge_payload(reader, key.type, *payload_kind_from_tag(key.field), e.payload);
}

bool is_envelope_field(std::uint32_t field) {
  return (field >= f_id && field <= f_conversation_id) || field == f_request_id ||
         (field >= f_workflow_run_id && field <= f_share_link_id);
}

}  // namespace

std::size_t encoded_event_envelope_len(const EventEnvelope& envelope) { return layout_of(envelope).total; }

EncodedEnvelope encode_event_envelope(const EventEnvelope& e) {
  const Layout l = layout_of(e);
  EncodedEnvelope bytes(l.total, '\0');
  auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
  out = write_string_field(out, f_id, e.id);
  if (e.occurred_at) {
    out = write_varint(out, wire::make_key(f_occurred_at, WireType::length_delimited));
    out = write_varint(out, l.timestamp_body);
    if (e.occurred_at->seconds != 0) {
      *out++ = 0x08;
      out = write_varint(out, static_cast<std::uint64_t>(e.occurred_at->seconds));
    }
    if (e.occurred_at->nanos != 0) {
      *out++ = 0x10;
      out = write_varint(out, static_cast<std::uint64_t>(static_cast<std::int64_t>(e.occurred_at->nanos)));
    }
  }
  out = write_string_field(out, f_actor_user_id, e.actor_user_id);
  out = write_string_field(out, f_organisation_id, e.organisation_id);
  if (e.actor_type != 0) {
    out = write_varint(out, wire::make_key(f_actor_type, WireType::varint));
    out = write_varint(out, static_cast<std::uint64_t>(static_cast<std::int64_t>(e.actor_type)));
  }
  out = write_string_field(out, f_agent_id, e.agent_id);
  out = write_string_field(out, f_api_key_id, e.api_key_id);
  out = write_string_field(out, f_workspace_id, e.workspace_id);
  out = write_string_field(out, f_conversation_id, e.conversation_id);
  if (e.payload) {
    out = write_varint(out, wire::make_key(payload_tag(e.payload->kind()), WireType::length_delimited));
    out = write_varint(out, l.payload_body);
    out = payload_codec::write_body(e.payload->message(), out);
  }
  out = write_string_field(out, f_request_id, e.request_id);
  out = write_string_field(out, f_workflow_run_id, e.workflow_run_id);
  out = write_string_field(out, f_app_instance_id, e.app_instance_id);
  out = write_string_field(out, f_share_link_id, e.share_link_id);
  return bytes;
}

Result<EventEnvelope, DecodeError> decode_event_envelope(std::span<const std::uint8_t> bytes) {
  EventEnvelope e;
  wire::Reader reader(bytes.data(), bytes.data() + bytes.size());
  while (!reader.at_end()) {
    const wire::Key key = RUK_TRY(reader.key());
    const bool known = is_envelope_field(key.field) || payload_kind_from_tag(key.field).has_value();
    if (!known) {
      RUK_CHECK(reader.skip(key, wire::kEnvelopeBudget));
      continue;
    }
    auto read = read_envelope_field(reader, key, e);
    if (!read) {
      DecodeError error = std::move(read).error();
      error.push(kEnvelope, field_name(key.field));
      return fail(std::move(error));
    }
  }
  return e;
}

Result<EventEnvelope, DecodeError> decode_event_envelope(std::string_view bytes) {
  return decode_event_envelope(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace ruk::events
