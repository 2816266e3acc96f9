// Organisations, their slugs, users, sessions and the sign-in records of the memory store's state.
// Guarded by the store's mutex.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/session_record.hpp"
#include "ruk/core/store/records/user_record.hpp"

namespace ruk::store::memory {

struct OrganisationState {
  std::map<std::string, OrganisationRecord> organisations;          // by id
  std::map<std::string, std::string> slugs;                         // slug -> id; never shrinks
  std::map<std::string, std::map<std::string, UserRecord>> users;   // organisation -> user id -> user
};

struct StoredLoginFlow {
  std::string sealed;
  Instant expires_at;
};

struct SignInState {
  std::map<std::string, SessionRecord> sessions;                  // by token hash
  std::map<std::string, std::vector<Instant>> login_attempts;     // by key, oldest first
  std::map<std::string, StoredLoginFlow> login_flows;             // by id hash
  std::map<std::string, std::string> cursors;                     // by name
};

}  // namespace ruk::store::memory
