// The sign-in methods an organisation's login configuration allows once single sign-on
// enforcement is taken into account. Pure; safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "ruk/core/store/records/organisation_record.hpp"

namespace ruk::identity {

struct EffectiveLoginMethods {
  std::vector<std::string> idps;  // issuer_idp_id of each identity provider, in order
  bool password = false;
  bool magic_link = false;
  bool passkey = false;
  bool mfa_required = false;
  bool sso_enforced = false;
};

[[nodiscard]] EffectiveLoginMethods effective_login_methods(const store::OrganisationRecord& organisation);

}  // namespace ruk::identity
