// Wrapping of organisations' data keys under the installation's master key. `LocalKeyWrapper`
// seals each 32-byte data key with the master key, bound to its organisation.
// Implementations are immutable after construction and safe to share between threads.
#pragma once

#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/core/vault/aes_gcm_key.hpp"
#include "ruk/core/vault/vault_error.hpp"

namespace ruk::vault {

// "ruk.data-key.v1|" + organisation id: a wrapped key opens only for its own organisation.
[[nodiscard]] std::string data_key_associated_data(std::string_view organisation_id);

struct GeneratedDataKey {
  std::string key;      // the 32 raw bytes
  std::string wrapped;  // the sealed form kept in the store
};

class KeyWrapper {
 public:
  virtual ~KeyWrapper() = default;
  [[nodiscard]] virtual std::string_view name() const = 0;
  [[nodiscard]] virtual Result<GeneratedDataKey, VaultError> generate_data_key(
      std::string_view organisation_id) const = 0;
  [[nodiscard]] virtual Result<std::string, VaultError> unwrap_data_key(
      std::string_view organisation_id, std::string_view wrapped_key) const = 0;
};

class LocalKeyWrapper final : public KeyWrapper {
 public:
  explicit LocalKeyWrapper(AesGcmKey master) : master_(std::move(master)) {}

  [[nodiscard]] std::string_view name() const override { return "local"; }
  [[nodiscard]] Result<GeneratedDataKey, VaultError> generate_data_key(
      std::string_view organisation_id) const override;
  [[nodiscard]] Result<std::string, VaultError> unwrap_data_key(
      std::string_view organisation_id, std::string_view wrapped_key) const override;

 private:
  AesGcmKey master_;
};

}  // namespace ruk::vault
