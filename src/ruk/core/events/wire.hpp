// Primitives of the protobuf wire format as event envelopes use it: varints,
// keys, skipping of unknown fields with a nesting budget, strings checked for
// UTF-8. Readers never look past the end of their input.
// Stateless apart from the reader's position; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/core/events/decode_error.hpp"

namespace ruk::events::wire {

// The nesting budget of an envelope's own fields; each nested message and each
// skipped group level takes one.
inline constexpr int kEnvelopeBudget = 100;

struct Key {
  std::uint32_t field;
  WireType type;
};

class Reader {
 public:
  Reader(const std::uint8_t* begin, const std::uint8_t* end) : pos_(begin), end_(end) {}

  bool at_end() const { return pos_ == end_; }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - pos_); }
  const std::uint8_t* position() const { return pos_; }

  Result<std::uint64_t, DecodeError> varint() {
    // Most keys, lengths and values fit in one byte.
    if (pos_ != end_ && *pos_ < 0x80) return *pos_++;
    return varint_slow();
  }
  // A key, refused when above 32 bits, of wire type 6 or 7, or of field number 0.
  Result<Key, DecodeError> key();
  // A length and that many bytes; the length may not exceed what is left of the input.
  Result<std::string_view, DecodeError> length_delimited();
  // A string field's value: wire type 2, then UTF-8 bytes.
  Result<std::string_view, DecodeError> string(WireType type);
  // A varint field's value: wire type 0.
  Result<std::uint64_t, DecodeError> varint_field(WireType type);
  // Drops one field's value whatever its type; `budget` 0 refuses.
  Result<void, DecodeError> skip(Key key, int budget);

 private:
  Result<std::uint64_t, DecodeError> varint_slow();

  const std::uint8_t* pos_;
  const std::uint8_t* end_;
};

bool is_valid_utf8(std::string_view text);

constexpr std::size_t varint_size(std::uint64_t value) {
  std::size_t n = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++n;
  }
  return n;
}

inline std::uint8_t* write_varint(std::uint8_t* out, std::uint64_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<std::uint8_t>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<std::uint8_t>(value);
  return out;
}

constexpr std::uint64_t make_key(std::uint32_t field, WireType type) {
  return (static_cast<std::uint64_t>(field) << 3) | static_cast<std::uint64_t>(type);
}

}  // namespace ruk::events::wire
