#include "ruk/core/events/payload_codec.hpp"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cassert>
#include <string>

namespace ruk::events::payload_codec {
namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

Result<void, DecodeError> read_field(wire::Reader& reader, WireType type, Message& message, const Reflection& refl,
                                     const FieldDescriptor& field, int budget) {
  switch (field.cpp_type()) {
    case FieldDescriptor::CPPTYPE_STRING: {
      auto text = reader.string(type);
      if (!text) {
        if (text.error().kind() == DecodeErrorKind::invalid_string && !field.is_repeated()) {
          refl.SetString(&message, &field, std::string());
        }
        return fail(std::move(text).error());
      }
      if (field.is_repeated()) {
        refl.AddString(&message, &field, std::string(*text));
      } else {
        refl.SetString(&message, &field, std::string(*text));
      }
      return {};
    }
    case FieldDescriptor::CPPTYPE_MESSAGE: {
      if (!field.is_repeated())
        return merge_occurrence(reader, type, *refl.MutableMessage(&message, &field), budget - 1);
      // An element joins the list only once it has been read in full.
      Message* element = refl.AddMessage(&message, &field);
      auto read = merge_occurrence(reader, type, *element, budget - 1);
      if (!read) refl.RemoveLast(&message, &field);
      return read;
    }
    default:
      break;
  }
  // Payload messages have no repeated scalars; every other field is a varint.
  assert(!field.is_repeated());
  const std::uint64_t value = RUK_TRY(reader.varint_field(type));
  switch (field.cpp_type()) {
    case FieldDescriptor::CPPTYPE_BOOL:
      refl.SetBool(&message, &field, value != 0);
      break;
    case FieldDescriptor::CPPTYPE_INT32:
      refl.SetInt32(&message, &field, static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
      break;
    case FieldDescriptor::CPPTYPE_UINT32:
      refl.SetUInt32(&message, &field, static_cast<std::uint32_t>(value));
      break;
    case FieldDescriptor::CPPTYPE_INT64:
      refl.SetInt64(&message, &field, static_cast<std::int64_t>(value));
      break;
    case FieldDescriptor::CPPTYPE_UINT64:
      refl.SetUInt64(&message, &field, value);
      break;
    default:
      assert(false && "payload messages use only strings, bools, integers and messages");
      break;
  }
  return {};
}

}  // namespace

Result<void, DecodeError> merge_occurrence(wire::Reader& reader, WireType type, Message& message, int budget) {
  if (type != WireType::length_delimited) {
    return fail(DecodeError::unexpected_wire_type(type, WireType::length_delimited));
  }
  const std::uint64_t len = RUK_TRY(reader.varint());
  if (len > reader.remaining()) return fail(DecodeError::buffer_underflow());
  const std::uint8_t* const end = reader.position() + len;

  const auto* descriptor = message.GetDescriptor();
  const Reflection& refl = *message.GetReflection();
  while (reader.position() < end) {
    const wire::Key key = RUK_TRY(reader.key());
    const FieldDescriptor* field = descriptor->FindFieldByNumber(static_cast<int>(key.field));
    if (field == nullptr) {
      RUK_CHECK(reader.skip(key, budget));
      continue;
    }
    auto read = read_field(reader, key.type, message, refl, *field, budget);
    if (!read) {
      DecodeError error = std::move(read).error();
      error.push(descriptor->name(), field->name());
      return fail(std::move(error));
    }
  }
  // Values inside the message are read against the whole input, so one may end past the message.
  if (reader.position() != end) return fail(DecodeError::delimited_length_exceeded());
  return {};
}

std::size_t body_size(const Message& message) { return message.ByteSizeLong(); }

std::uint8_t* write_body(const Message& message, std::uint8_t* out) {
  return message.SerializeWithCachedSizesToArray(out);
}

}  // namespace ruk::events::payload_codec
