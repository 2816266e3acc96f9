// Who asks a file operation: a person of an organisation, or a service identity acting for it.
// A value the API layer fills from its principal.
#pragma once

#include <string>

#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/user_record.hpp"

namespace ruk::files {

struct Caller {
  store::UserRecord user;
  store::OrganisationRecord organisation;
  bool service_identity = false;

  [[nodiscard]] const std::string& user_id() const { return user.id; }
  [[nodiscard]] const std::string& organisation_id() const { return organisation.id; }
};

}  // namespace ruk::files
