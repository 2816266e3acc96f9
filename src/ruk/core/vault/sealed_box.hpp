// The sealed box: AES-256-GCM with caller-given associated data, written as URL-safe base64
// without padding of nonce (12 bytes) + ciphertext + tag (16 bytes). Every caller binds its own
// purpose and identifiers into the associated data. Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/core/vault/aes_gcm_key.hpp"
#include "ruk/core/vault/vault_error.hpp"

namespace ruk::vault {

// Bytes travel in std::string; neither plaintext nor associated data needs to be text.
[[nodiscard]] Result<std::string, VaultError> seal_secret(const AesGcmKey& key,
                                                          std::string_view plaintext,
                                                          std::string_view associated_data);

[[nodiscard]] Result<std::string, VaultError> open_sealed_value(const AesGcmKey& key,
                                                                std::string_view sealed,
                                                                std::string_view associated_data);

}  // namespace ruk::vault
