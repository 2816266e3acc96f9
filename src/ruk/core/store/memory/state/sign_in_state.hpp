// Sessions, login attempts, login flows and cursors in the memory store's state. Guarded by the
// store's lock.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/session_record.hpp"

namespace ruk::store::memory {

struct StoredLoginFlow {
  std::string sealed;
  Instant expires_at;
};

struct SignInState {
  std::map<std::string, SessionRecord> sessions;               // by token hash
  std::map<std::string, std::vector<Instant>> login_attempts;  // by key, oldest first
  std::map<std::string, StoredLoginFlow> login_flows;          // by id hash
  std::map<std::string, std::string> cursors;                  // by name
};

}  // namespace ruk::store::memory
