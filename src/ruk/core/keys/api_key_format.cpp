#include "ruk/core/keys/api_key_format.hpp"

#include "ruk/base/tokens.hpp"

namespace ruk::keys {
namespace {

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string api_key_checksum(std::string_view text) { return ruk::crc32_base62(text); }

ApiKeyText check_api_key_text(std::string_view text) {
  if (!text.starts_with(kApiKeyPrefix)) return {};
  const ApiKeyText malformed{ApiKeyTextKind::malformed, {}};
  const std::size_t id_end = kApiKeyPrefix.size() + kApiKeyIdLength;
  if (text.find('_', kApiKeyPrefix.size()) != id_end || text.size() != kApiKeyLength) {
    return malformed;
  }
  for (std::size_t i = kApiKeyPrefix.size(); i < kApiKeyLength; ++i) {
    if (i != id_end && !is_ascii_alnum(text[i])) return malformed;
  }
  if (api_key_checksum(text.substr(0, kApiKeyBodyLength)) != text.substr(kApiKeyBodyLength)) {
    return malformed;
  }
  return {ApiKeyTextKind::well_formed, text.substr(kApiKeyPrefix.size(), kApiKeyIdLength)};
}

std::string api_key_hash(std::string_view key_text) { return ruk::sha256_hex(key_text); }

MintedKeyText mint_api_key_text() {
  MintedKeyText minted;
  minted.id = ruk::random_base62_string(kApiKeyIdLength);
  std::string body;
  body.reserve(kApiKeyLength);
  body.append(kApiKeyPrefix).append(minted.id).append("_");
  body.append(ruk::random_base62_string(kApiKeySecretLength));
  body.append(api_key_checksum(body));
  minted.key_hash = api_key_hash(body);
  minted.text = std::move(body);
  return minted;
}

}  // namespace ruk::keys
