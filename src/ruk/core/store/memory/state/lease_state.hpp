// Named leases in the memory store's state. Guarded by the store's lock.
#pragma once

#include <map>
#include <string>

#include "ruk/base/time.hpp"

namespace ruk::store::memory {

struct Lease {
  std::string holder;
  Instant expires_at;
};

struct LeaseState {
  std::map<std::string, Lease> leases;  // by name
};

}  // namespace ruk::store::memory
