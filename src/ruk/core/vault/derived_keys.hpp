// Keys derived from the installation's master key, one per purpose (HKDF-SHA-256 with no salt and
// the purpose's label as info), so that a key handed to a worker outside this process opens only
// what was sealed for that purpose, never the sign-in state or secrets the master key seals.
// Pure functions; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/core/vault/aes_gcm_key.hpp"
#include "ruk/core/vault/vault_error.hpp"

namespace ruk::vault {

using KeyBytes = std::array<std::uint8_t, kAesKeyLength>;

// The labels are part of the stored and mailed formats: a worker derives the same keys with them.
// Seals the e-mail requests that an outside mail worker reads from the outbox.
inline constexpr std::string_view kEmailRequestKeyLabel = "ruk.mail-worker.email-requests.v1";
// Seals the one-click unsubscribe tokens that the mail worker puts into notification e-mails.
inline constexpr std::string_view kUnsubscribeTokenKeyLabel = "ruk.mail-worker.unsubscribe-tokens.v1";

[[nodiscard]] Result<KeyBytes, VaultError> derive_key_bytes(const KeyBytes& master, std::string_view label);

// What the mail worker gets, ready to seal and open.
struct MailWorkerKeys {
  AesGcmKey email_requests;
  AesGcmKey unsubscribe_tokens;
};

[[nodiscard]] Result<MailWorkerKeys, VaultError> derive_mail_worker_keys(const KeyBytes& master);

}  // namespace ruk::vault
