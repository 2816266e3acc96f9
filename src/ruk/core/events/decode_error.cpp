#include "ruk/core/events/decode_error.hpp"

namespace ruk::events {

std::string_view wire_type_name(WireType type) {
  switch (type) {
    case WireType::varint: return "Varint";
    case WireType::sixty_four_bit: return "SixtyFourBit";
    case WireType::length_delimited: return "LengthDelimited";
    case WireType::start_group: return "StartGroup";
    case WireType::end_group: return "EndGroup";
    case WireType::thirty_two_bit: return "ThirtyTwoBit";
  }
  return "Unknown";
}

DecodeError DecodeError::invalid_varint() { return {DecodeErrorKind::invalid_varint, "invalid varint"}; }

DecodeError DecodeError::recursion_limit() { return {DecodeErrorKind::recursion_limit, "recursion limit reached"}; }

DecodeError DecodeError::invalid_wire_type_value(std::uint64_t value) {
  return {DecodeErrorKind::invalid_wire_type_value, "invalid wire type value: " + std::to_string(value)};
}

DecodeError DecodeError::invalid_key(std::uint64_t key) {
  return {DecodeErrorKind::invalid_key, "invalid key value: " + std::to_string(key)};
}

DecodeError DecodeError::invalid_tag() { return {DecodeErrorKind::invalid_tag, "invalid tag value: 0"}; }

DecodeError DecodeError::unexpected_wire_type(WireType found, WireType expected) {
  std::string text = "invalid wire type: ";
  text += wire_type_name(found);
  text += " (expected ";
  text += wire_type_name(expected);
  text += ")";
  return {DecodeErrorKind::unexpected_wire_type, std::move(text)};
}

DecodeError DecodeError::buffer_underflow() { return {DecodeErrorKind::buffer_underflow, "buffer underflow"}; }

DecodeError DecodeError::delimited_length_exceeded() {
  return {DecodeErrorKind::delimited_length_exceeded, "delimited length exceeded"};
}

DecodeError DecodeError::unexpected_end_group() {
  return {DecodeErrorKind::unexpected_end_group, "unexpected end group tag"};
}

DecodeError DecodeError::invalid_string() {
  return {DecodeErrorKind::invalid_string, "invalid string value: data is not UTF-8 encoded"};
}

std::string DecodeError::to_string() const {
  std::string out = "failed to decode Protobuf message: ";
  for (const DecodeContext& c : context_) {
    out += c.message;
    out += '.';
    out += c.field;
    out += ": ";
  }
  out += text_;
  return out;
}

}  // namespace ruk::events
