#include "ruk/api/http/app_state.hpp"

#include "ruk/base/tokens.hpp"

namespace ruk::api {

Result<std::array<std::uint8_t, 32>, std::string> installation_key_for(const ServerConfig& config,
                                                                      const std::optional<std::string>& kms_key_id_env) {
  if (config.installation_key) {
    if (kms_key_id_env) return fail(std::string("DATA_KEY_KMS_KEY_ID is set, but this build has no KMS support"));
    return *config.installation_key;
  }
  return random_bytes_32();
}

}  // namespace ruk::api
