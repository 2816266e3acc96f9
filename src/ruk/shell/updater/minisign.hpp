// Checks of the minisign signature format with libsodium: the public key (the two-line key file,
// or its Base64), and a signature file over some bytes: the key id must match, the Ed25519
// signature must hold over the bytes themselves ("Ed") or their BLAKE2b-512 digest ("ED"), and the
// global signature must hold over the signature and the trusted comment. Pure; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"

namespace ruk::shell::updater {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The key file's text, or its Base64.
[[nodiscard]] Result<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text);

// The signature file's text, or its Base64. Answers the trusted comment when everything holds.
[[nodiscard]] Result<std::string, std::string> verify_minisign(const MinisignPublicKey& key, std::string_view signature,
                                                               std::span<const std::uint8_t> data);

}  // namespace ruk::shell::updater
