#include "ruk/core/identity/effective_login_methods.hpp"

namespace ruk::identity {

EffectiveLoginMethods effective_login_methods(const store::OrganisationRecord& organisation) {
  const auto& config = organisation.login_config;
  EffectiveLoginMethods m;
  for (const auto& idp : config.identity_providers) m.idps.push_back(idp.issuer_idp_id);
  m.password = config.password_enabled && !config.sso_enforced;
  m.magic_link = config.magic_link_enabled && !config.sso_enforced;
  m.passkey = config.passkey_enabled && !config.sso_enforced;
  m.mfa_required = config.mfa_required;
  m.sso_enforced = config.sso_enforced;
  return m;
}

}  // namespace ruk::identity
