// The organisations' data keys in the memory store's state. Guarded by the store's lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "ruk/core/store/data_key_store.hpp"

namespace ruk::store::memory {

struct VaultState {
  std::map<std::pair<std::string, std::int32_t>, DataKeyRecord> data_keys;  // (organisation, version)
};

}  // namespace ruk::store::memory
