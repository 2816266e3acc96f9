// The vault area of the memory store's state: organisations' data keys, connection secrets, app
// secrets and token records, kept for the process's life. Guarded by the store's lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "ruk/core/store/data_key_store.hpp"
#include "ruk/core/store/records/vault_records.hpp"

namespace ruk::store::memory {

// (organisation, space, app, name, holder)
using AppSecretKey = std::tuple<std::string, std::string, std::string, std::string, std::string>;

struct VaultState {
  std::map<std::pair<std::string, std::int32_t>, DataKeyRecord> data_keys;  // (organisation, version)
  std::map<std::tuple<std::string, std::string, std::string>, ConnectionSecretRecord> connection_secrets;
  std::map<AppSecretKey, AppSecretRecord> app_secrets;
  std::map<std::string, OAuthTokenRecord> oauth_tokens;
};

}  // namespace ruk::store::memory
