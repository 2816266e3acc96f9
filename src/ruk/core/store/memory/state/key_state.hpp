// The service-identity, model-credential, AI-settings and data-key areas of the memory store's
// state. Guarded by the store's mutex.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "ruk/core/store/records/ai_settings_record.hpp"
#include "ruk/core/store/records/model_credential_record.hpp"
#include "ruk/core/store/records/service_identity_record.hpp"
#include "ruk/core/store/data_key_store.hpp"

namespace ruk::store::memory {

struct ServiceIdentityState {
  // By organisation, then identity id in byte-wise order.
  std::unordered_map<std::string, std::map<std::string, ServiceIdentityRecord>> identities;
  // By the key's public id; no order (listing sorts).
  std::unordered_map<std::string, ApiKeyRecord> keys;
};

struct ModelCredentialState {
  std::map<std::pair<std::string, std::string>, ModelCredentialRecord> credentials;  // (organisation, id)
  std::unordered_map<std::string, AiSettingsRecord> ai_settings;                      // by organisation
};

struct VaultState {
  std::map<std::pair<std::string, std::int32_t>, DataKeyRecord> data_keys;  // (organisation, version)
};

}  // namespace ruk::store::memory
