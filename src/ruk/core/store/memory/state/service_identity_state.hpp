// Service identities and their API keys in the memory store's state. Guarded by the store's lock.
#pragma once

#include <map>
#include <string>
#include <unordered_map>

#include "ruk/core/store/records/service_identity_record.hpp"

namespace ruk::store::memory {

struct ServiceIdentityState {
  // By organisation, then identity id in byte-wise order.
  std::unordered_map<std::string, std::map<std::string, ServiceIdentityRecord>> identities;
  // By the key's public id; no order (listing sorts).
  std::unordered_map<std::string, ApiKeyRecord> keys;
};

}  // namespace ruk::store::memory
