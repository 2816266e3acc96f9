#include "ruk/core/events/wire.hpp"

#include <cstring>

namespace ruk::events::wire {

Result<std::uint64_t, DecodeError> Reader::varint_slow() {
  std::uint64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    if (pos_ == end_) return fail(DecodeError::invalid_varint());
    const std::uint8_t byte = *pos_++;
    if (i == 9 && byte > 1) return fail(DecodeError::invalid_varint());
    value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return value;
  }
  return fail(DecodeError::invalid_varint());
}

Result<Key, DecodeError> Reader::key() {
  const std::uint64_t key = RUK_TRY(varint());
  if (key > 0xFFFF'FFFFull) return fail(DecodeError::invalid_key(key));
  const std::uint64_t type = key & 7;
  if (type > 5) return fail(DecodeError::invalid_wire_type_value(type));
  const auto field = static_cast<std::uint32_t>(key >> 3);
  if (field == 0) return fail(DecodeError::invalid_tag());
  return Key{field, static_cast<WireType>(type)};
}

Result<std::string_view, DecodeError> Reader::length_delimited() {
  const std::uint64_t len = RUK_TRY(varint());
  if (len > remaining()) return fail(DecodeError::buffer_underflow());
  std::string_view bytes(reinterpret_cast<const char*>(pos_), static_cast<std::size_t>(len));
  pos_ += len;
  return bytes;
}

Result<std::string_view, DecodeError> Reader::string(WireType type) {
  if (type != WireType::length_delimited) {
    return fail(DecodeError::unexpected_wire_type(type, WireType::length_delimited));
  }
  const std::string_view bytes = RUK_TRY(length_delimited());
  if (!is_valid_utf8(bytes)) return fail(DecodeError::invalid_string());
  return bytes;
}

Result<std::uint64_t, DecodeError> Reader::varint_field(WireType type) {
  if (type != WireType::varint) return fail(DecodeError::unexpected_wire_type(type, WireType::varint));
  return varint();
}

Result<void, DecodeError> Reader::skip(Key key, int budget) {
  if (budget <= 0) return fail(DecodeError::recursion_limit());
  std::uint64_t len = 0;
  switch (key.type) {
    case WireType::varint:
      RUK_CHECK(varint());
      return {};
    case WireType::sixty_four_bit:
      len = 8;
      break;
    case WireType::thirty_two_bit:
      len = 4;
      break;
    case WireType::length_delimited:
      len = RUK_TRY(varint());
      break;
    case WireType::start_group:
      for (;;) {
        const Key inner = RUK_TRY(this->key());
        if (inner.type == WireType::end_group) {
          if (inner.field != key.field) return fail(DecodeError::unexpected_end_group());
          return {};
        }
        RUK_CHECK(skip(inner, budget - 1));
      }
    case WireType::end_group:
      return fail(DecodeError::unexpected_end_group());
  }
  if (len > remaining()) return fail(DecodeError::buffer_underflow());
  pos_ += len;
  return {};
}

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* const end = p + text.size();
  while (p != end) {
    // Runs of ASCII are the common case; take them eight bytes at a time.
    while (end - p >= 8) {
      std::uint64_t chunk;
      std::memcpy(&chunk, p, 8);
      if (chunk & 0x8080'8080'8080'8080ull) break;
      p += 8;
    }
    if (p == end) break;
    const std::uint8_t b = *p;
    if (b < 0x80) {
      ++p;
      continue;
    }
    int extra;
    std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      if (b == 0xE0) lo = 0xA0;       // no overlong forms
      else if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      if (b == 0xF0) lo = 0x90;       // no overlong forms
      else if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      return false;
    }
    if (end - p <= extra) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (int i = 2; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
    }
    p += extra + 1;
  }
  return true;
}

}  // namespace ruk::events::wire
