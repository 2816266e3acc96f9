// Builds protobuf wire bytes by hand, so tests can state exact inputs and outputs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ruk::events::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes varint(std::uint64_t v) {
  Bytes out;
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes key(std::uint64_t field, int wire_type) { return varint((field << 3) | static_cast<std::uint64_t>(wire_type)); }

inline Bytes raw(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A length-delimited field.
inline Bytes ld(std::uint64_t field, const Bytes& body) { return cat({key(field, 2), varint(body.size()), body}); }
inline Bytes ld(std::uint64_t field, std::string_view text) { return ld(field, raw(text)); }

// A varint field.
inline Bytes vi(std::uint64_t field, std::uint64_t value) { return cat({key(field, 0), varint(value)}); }

inline std::string hex(const Bytes& bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

}  // namespace ruk::events::testing
