// The error of reading an encoded event envelope: what went wrong and where,
// as (message, field) pairs from the innermost field outwards.
// A plain value; safe to copy and move between threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ruk::events {

enum class DecodeErrorKind : std::uint8_t {
  invalid_varint,
  recursion_limit,
  invalid_wire_type_value,
  invalid_key,
  invalid_tag,
  unexpected_wire_type,
  buffer_underflow,
  delimited_length_exceeded,
  unexpected_end_group,
  invalid_string,
};

// The wire types of the protobuf encoding; 6 and 7 do not exist.
enum class WireType : std::uint8_t {
  varint = 0,
  sixty_four_bit = 1,
  length_delimited = 2,
  start_group = 3,
  end_group = 4,
  thirty_two_bit = 5,
};

// "Varint", "SixtyFourBit", ... as decode error texts name them.
std::string_view wire_type_name(WireType type);

struct DecodeContext {
  // Both point at names that live as long as the program (literals or
  // descriptor names of the generated messages).
  std::string_view message;
  std::string_view field;
  friend bool operator==(const DecodeContext&, const DecodeContext&) = default;
};

class DecodeError {
 public:
  DecodeError(DecodeErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  static DecodeError invalid_varint();
  static DecodeError recursion_limit();
  static DecodeError invalid_wire_type_value(std::uint64_t value);
  static DecodeError invalid_key(std::uint64_t key);
  static DecodeError invalid_tag();
  static DecodeError unexpected_wire_type(WireType found, WireType expected);
  static DecodeError buffer_underflow();
  static DecodeError delimited_length_exceeded();
  static DecodeError unexpected_end_group();
  static DecodeError invalid_string();

  DecodeErrorKind kind() const { return kind_; }
  // The kind's text, for example "invalid wire type: Varint (expected LengthDelimited)".
  const std::string& text() const { return text_; }
  // Innermost first.
  const std::vector<DecodeContext>& context() const { return context_; }
  void push(std::string_view message, std::string_view field) { context_.push_back({message, field}); }

  // "failed to decode Protobuf message: Msg.field: EventEnvelope.payload: <text>"
  std::string to_string() const;

 private:
  DecodeErrorKind kind_;
  std::string text_;
  std::vector<DecodeContext> context_;
};

}  // namespace ruk::events
