// Presence reports and who hides their presence, in the memory store's state. Guarded by the
// store's lock.
#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/presence_entry.hpp"

namespace ruk::store::memory {

struct StoredPresence {
  PresenceEntry entry;
  Instant expires_at;  // on the monotonic clock
};

struct PresenceState {
  // (organisation, user, client)
  std::map<std::tuple<std::string, std::string, std::string>, StoredPresence> entries;
  std::set<std::pair<std::string, std::string>> hidden;  // (organisation, user)
};

}  // namespace ruk::store::memory
