#include "ruk/api/http/app_state.hpp"

#include "ruk/core/vault/vault.hpp"

namespace ruk::api {

Result<vault::SystemKeys, std::string> installation_keys_for(
    const ServerConfig& config, const std::function<std::optional<std::string>(std::string_view)>& env) {
  std::optional<vault::MasterKey> master;
  if (config.installation_key) master = *config.installation_key;
  return vault::build_system_keys(master, env);
}

}  // namespace ruk::api
