// Organisations, their slugs and their users in the memory store's state. Guarded by the store's
// lock.
#pragma once

#include <map>
#include <string>

#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/user_record.hpp"

namespace ruk::store::memory {

struct OrganisationState {
  std::map<std::string, OrganisationRecord> organisations;         // by id
  std::map<std::string, std::string> slugs;                        // slug -> id; never shrinks
  std::map<std::string, std::map<std::string, UserRecord>> users;  // organisation -> user id -> user
};

}  // namespace ruk::store::memory
