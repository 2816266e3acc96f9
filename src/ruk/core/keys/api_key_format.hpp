// The text of an API key: "ruk_sk_" + 12-character id + "_" + 43-character secret + 6-character
// CRC-32 checksum in base62. Minting, checking a presented text and hashing for storage.
// Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ruk::keys {

inline constexpr std::string_view kApiKeyPrefix = "ruk_sk_";
inline constexpr std::size_t kApiKeyIdLength = 12;
inline constexpr std::size_t kApiKeySecretLength = 43;
inline constexpr std::size_t kApiKeyChecksumLength = 6;
inline constexpr std::size_t kApiKeyBodyLength = 63;  // prefix, id, "_" and secret
inline constexpr std::size_t kApiKeyLength = 69;

// The 6-character base62 CRC-32 (zlib variant) of `text`, most significant digit first.
[[nodiscard]] std::string api_key_checksum(std::string_view text);

enum class ApiKeyTextKind {
  not_an_api_key,  // no "ruk_sk_" prefix: left to other kinds of authentication
  malformed,       // has the prefix but fails layout or checksum: refused without a store read
  well_formed,
};

struct ApiKeyText {
  ApiKeyTextKind kind = ApiKeyTextKind::not_an_api_key;
  std::string_view id;  // characters 7..18 of the text when well formed; a view into the input
};

// Applies the acceptance rule to a presented bearer text.
[[nodiscard]] ApiKeyText check_api_key_text(std::string_view text);

// The stored form of a key: lower-case hex SHA-256 of the whole 69-character text.
[[nodiscard]] std::string api_key_hash(std::string_view key_text);

struct MintedKeyText {
  std::string id;
  std::string text;
  std::string key_hash;
};

// Draws a fresh id and secret from the OS random source and forms the key text and its hash.
[[nodiscard]] MintedKeyText mint_api_key_text();

}  // namespace ruk::keys
