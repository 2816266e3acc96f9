#include "ruk/base/tokens.hpp"

#include <openssl/sha.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>

namespace ruk {
namespace {

constexpr char kBase64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char kBase64Std[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string encode64(std::span<const std::uint8_t> in, const char* alphabet, bool pad) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(alphabet[(v >> 6) & 63]);
    out.push_back(alphabet[v & 63]);
  }
  const std::size_t rest = in.size() - i;
  if (rest > 0) {
    std::uint32_t v = in[i] << 16;
    if (rest == 2) v |= in[i + 1] << 8;
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    if (rest == 2) out.push_back(alphabet[(v >> 6) & 63]);
    if (pad) out.append(rest == 1 ? "==" : "=");
  }
  return out;
}

// The value of each character in an alphabet, -1 for characters outside it.
using DecodeTable = std::array<std::int8_t, 256>;

constexpr DecodeTable make_decode_table(const char* alphabet) {
  DecodeTable table{};
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr DecodeTable kDecodeUrl = make_decode_table(kBase64Url);
constexpr DecodeTable kDecodeStd = make_decode_table(kBase64Std);

// Decodes unpadded base64 text; refuses stray characters and non-zero trailing bits.
std::optional<Bytes> decode64(std::string_view text, const DecodeTable& table) {
  if (text.size() % 4 == 1) return std::nullopt;
  Bytes out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const int v = table[static_cast<unsigned char>(c)];
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
      acc &= (1u << bits) - 1;
    }
  }
  if (acc != 0) return std::nullopt;
  return out;
}

}  // namespace

void random_bytes(std::span<std::uint8_t> out) {
  // getentropy serves at most 256 bytes per call.
  while (!out.empty()) {
    const std::size_t n = std::min<std::size_t>(out.size(), 256);
    if (getentropy(out.data(), n) != 0) {
      std::fprintf(stderr, "fatal: the random source failed: %s\n", std::strerror(errno));
      std::abort();
    }
    out = out.subspan(n);
  }
}

std::array<std::uint8_t, 32> random_bytes_32() {
  std::array<std::uint8_t, 32> out{};
  random_bytes(out);
  return out;
}

std::optional<char> base62_char_for_random_byte(std::uint8_t b) {
  if (b > 247) return std::nullopt;
  return kBase62Alphabet[b % 62];
}

std::string random_base62_string(std::size_t n) {
  std::string out;
  out.reserve(n);
  std::array<std::uint8_t, 64> buffer{};
  while (out.size() < n) {
    random_bytes(buffer);
    for (auto b : buffer) {
      if (out.size() == n) break;
      if (auto c = base62_char_for_random_byte(b)) out.push_back(*c);
    }
  }
  return out;
}

std::string base64url_encode(std::span<const std::uint8_t> bytes) { return encode64(bytes, kBase64Url, false); }
std::string base64url_encode(std::string_view bytes) { return base64url_encode(as_bytes(bytes)); }
std::optional<Bytes> base64url_decode(std::string_view text) { return decode64(text, kDecodeUrl); }

std::string base64_encode(std::span<const std::uint8_t> bytes) { return encode64(bytes, kBase64Std, true); }
std::string base64_encode(std::string_view bytes) { return base64_encode(as_bytes(bytes)); }
std::optional<Bytes> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t pad = 0;
  while (pad < 2 && text.size() > pad && text[text.size() - 1 - pad] == '=') ++pad;
  return decode64(text.substr(0, text.size() - pad), kDecodeStd);
}

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
  }
  return out;
}

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
  Sha256Digest out{};
  SHA256(bytes.data(), bytes.size(), out.data());
  return out;
}
Sha256Digest sha256(std::string_view bytes) { return sha256(as_bytes(bytes)); }
std::string sha256_hex(std::span<const std::uint8_t> bytes) { return hex_encode(sha256(bytes)); }
std::string sha256_hex(std::string_view bytes) { return hex_encode(sha256(bytes)); }

bool constant_time_eq(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size()) return false;
  volatile std::uint8_t acc = 0;
  for (std::size_t i = 0; i < a.size(); ++i) acc = acc | static_cast<std::uint8_t>(a[i] ^ b[i]);
  return acc == 0;
}
bool constant_time_eq(std::string_view a, std::string_view b) { return constant_time_eq(as_bytes(a), as_bytes(b)); }

std::uint32_t crc32(std::string_view bytes) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char ch : bytes) crc = table[(crc ^ ch) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string base62_fixed6(std::uint32_t value) {
  std::string out(6, '0');
  for (int i = 5; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kBase62Alphabet[value % 62];
    value /= 62;
  }
  return out;
}

std::string crc32_base62(std::string_view bytes) { return base62_fixed6(crc32(bytes)); }

}  // namespace ruk
