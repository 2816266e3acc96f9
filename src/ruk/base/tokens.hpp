// Random tokens, encodings and digests for secrets: base62 text, URL-safe base64, SHA-256,
// the CRC-32 checksum text of API keys, and a comparison whose time does not depend on the contents.
// Stateless; safe to call from any thread. A failing random source stops the process.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ruk {

using Bytes = std::vector<std::uint8_t>;
using Sha256Digest = std::array<std::uint8_t, 32>;

inline constexpr std::string_view kBase62Alphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Fills the buffer from the operating system's entropy source.
void random_bytes(std::span<std::uint8_t> out);

[[nodiscard]] std::array<std::uint8_t, 32> random_bytes_32();

// n characters drawn uniformly from kBase62Alphabet.
[[nodiscard]] std::string random_base62_string(std::size_t n);

// The base62 mapping of a random byte: bytes above 247 give nothing, so that every letter is equally likely.
[[nodiscard]] std::optional<char> base62_char_for_random_byte(std::uint8_t b);

// URL-safe base64 without padding (RFC 4648 section 5).
[[nodiscard]] std::string base64url_encode(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::string base64url_encode(std::string_view bytes);
// Strict: refuses padding, characters outside the URL-safe alphabet and non-canonical trailing bits.
[[nodiscard]] std::optional<Bytes> base64url_decode(std::string_view text);

// Standard base64 with padding (RFC 4648 section 4).
[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::string base64_encode(std::string_view bytes);
[[nodiscard]] std::optional<Bytes> base64_decode(std::string_view text);

[[nodiscard]] std::string hex_encode(std::span<const std::uint8_t> bytes);

[[nodiscard]] Sha256Digest sha256(std::span<const std::uint8_t> bytes);
[[nodiscard]] Sha256Digest sha256(std::string_view bytes);
// 64 lower-case hex characters.
[[nodiscard]] std::string sha256_hex(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::string sha256_hex(std::string_view bytes);

// Equality whose running time depends only on the lengths.
[[nodiscard]] bool constant_time_eq(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
[[nodiscard]] bool constant_time_eq(std::string_view a, std::string_view b);

// CRC-32 as in zlib and IEEE 802.3 (reflected 0xEDB88320, init and final xor 0xFFFFFFFF).
[[nodiscard]] std::uint32_t crc32(std::string_view bytes);
// A 32-bit value as exactly 6 base62 digits, most significant first, left-padded with "0".
[[nodiscard]] std::string base62_fixed6(std::uint32_t value);
// base62_fixed6(crc32(bytes)): the checksum text of API keys.
[[nodiscard]] std::string crc32_base62(std::string_view bytes);

}  // namespace ruk
