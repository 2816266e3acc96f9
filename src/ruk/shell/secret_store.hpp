// Where the shell keeps secrets such as the model provider's key: the user's keyring, one item per
// (service, account) pair, the service always the application's identifier. Errors are texts that
// describe the keyring's failure; a missing item is not an error. Implementations are shared by
// the commands and safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"

namespace ruk::shell {

inline constexpr std::string_view kSecretService = "app.quenor.ruk";

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The stored text, or none when no item exists.
  [[nodiscard]] virtual Result<std::optional<std::string>, std::string> get_secret(std::string_view account) = 0;
  // Creates the item, or replaces the text of the existing one.
  [[nodiscard]] virtual Result<void, std::string> set_secret(std::string_view account, std::string_view value) = 0;
  // Succeeds also when no item exists.
  [[nodiscard]] virtual Result<void, std::string> delete_secret(std::string_view account) = 0;
};

}  // namespace ruk::shell
