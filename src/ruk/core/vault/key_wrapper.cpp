#include "ruk/core/vault/key_wrapper.hpp"

#include "ruk/base/tokens.hpp"
#include "ruk/core/vault/sealed_box.hpp"

namespace ruk::vault {

std::string data_key_associated_data(std::string_view organisation_id) {
  std::string aad = "ruk.data-key.v1|";
  aad.append(organisation_id);
  return aad;
}

Result<GeneratedDataKey, VaultError> LocalKeyWrapper::generate_data_key(
    std::string_view organisation_id) const {
  const auto raw = ruk::random_bytes_32();
  GeneratedDataKey generated;
  generated.key.assign(raw.begin(), raw.end());
  generated.wrapped =
      RUK_TRY(seal_secret(master_, generated.key, data_key_associated_data(organisation_id)));
  return generated;
}

Result<std::string, VaultError> LocalKeyWrapper::unwrap_data_key(std::string_view organisation_id,
                                                                 std::string_view wrapped_key) const {
  std::string key =
      RUK_TRY(open_sealed_value(master_, wrapped_key, data_key_associated_data(organisation_id)));
  if (key.size() != kAesKeyLength) {
    return fail(VaultError{"a data key must be 32 bytes", std::nullopt});
  }
  return key;
}

}  // namespace ruk::vault
