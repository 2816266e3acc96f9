// The SecretStore on the desktop's keyring through the Secret Service (libsecret). Each call opens
// its own connection to the service and keeps nothing; without a running Secret Service every call
// fails with the keyring's error text. Secret texts are wiped from memory once handed over.
#pragma once

#include "ruk/shell/secret_store.hpp"

namespace ruk::shell {

class KeyringSecretStore final : public SecretStore {
 public:
  Result<std::optional<std::string>, std::string> get_secret(std::string_view account) override;
  Result<void, std::string> set_secret(std::string_view account, std::string_view value) override;
  Result<void, std::string> delete_secret(std::string_view account) override;
};

}  // namespace ruk::shell
