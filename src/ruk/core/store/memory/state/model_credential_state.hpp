// Model-provider credentials and the organisations' AI settings in the memory store's state.
// Guarded by the store's lock.
#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "ruk/core/store/records/ai_settings_record.hpp"
#include "ruk/core/store/records/model_credential_record.hpp"

namespace ruk::store::memory {

struct ModelCredentialState {
  std::map<std::pair<std::string, std::string>, ModelCredentialRecord> credentials;  // (organisation, id)
  std::unordered_map<std::string, AiSettingsRecord> ai_settings;                      // by organisation
};

}  // namespace ruk::store::memory
