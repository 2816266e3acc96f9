// Organisation sealing: values sealed under each organisation's own data key, written as
// "v2:<organisation id>:<key version>:<sealed box>". A data key is made on an organisation's first
// seal, stored only wrapped under the master key, and cached unwrapped for 300 seconds.
// Safe from any thread; holds no lock across a store call.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/core/vault/aes_gcm_key.hpp"
#include "ruk/core/vault/data_key_cache.hpp"
#include "ruk/core/vault/data_key_store.hpp"
#include "ruk/core/vault/derived_keys.hpp"
#include "ruk/core/vault/key_wrapper.hpp"
#include "ruk/core/vault/vault_error.hpp"

namespace ruk::vault {

using MasterKey = std::array<std::uint8_t, kAesKeyLength>;

class Vault {
 public:
  Vault(std::shared_ptr<const KeyWrapper> wrapper, std::shared_ptr<DataKeyCache> cache);

  // The organisation's current data key (version and ready key); creates it when `create` is
  // set and the organisation has none. Two racing first creations end with one stored key that
  // both adopt.
  [[nodiscard]] Result<CachedDataKey, VaultError> organisation_data_key(
      DataKeyStore& store, std::string_view organisation_id, bool create) const;

  [[nodiscard]] Result<std::string, VaultError> seal_for_organisation(
      DataKeyStore& store, std::string_view organisation_id, std::string_view associated_data,
      std::string_view plaintext) const;

  // Never creates a data key.
  [[nodiscard]] Result<std::string, VaultError> open_for_organisation(
      DataKeyStore& store, std::string_view organisation_id, std::string_view associated_data,
      std::string_view sealed) const;

 private:
  std::shared_ptr<const KeyWrapper> wrapper_;
  std::shared_ptr<DataKeyCache> cache_;
};

// A vault over a `LocalKeyWrapper` of the master key and an empty cache.
[[nodiscard]] Vault new_vault(const MasterKey& master,
                              std::shared_ptr<DataKeyCache> cache = std::make_shared<DataKeyCache>());

// The system cipher and the vault that a server holds for its lifetime, and the keys derived for
// the outside mail worker (derived_keys.hpp).
struct SystemKeys {
  std::shared_ptr<const AesGcmKey> system_cipher;
  std::shared_ptr<const Vault> vault;
  std::shared_ptr<const MailWorkerKeys> mail_worker;
};

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// With a master key, refuses to start when DATA_KEY_KMS_KEY_ID is set (there is no KMS support);
// without one, draws a random master key for the life of the process.
[[nodiscard]] Result<SystemKeys, std::string> build_system_keys(const std::optional<MasterKey>& master,
                                                                const EnvLookup& env);

}  // namespace ruk::vault
