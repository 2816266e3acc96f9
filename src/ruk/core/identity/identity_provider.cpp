#include "ruk/core/identity/identity_provider.hpp"

namespace ruk::identity {

std::string_view policy_reason_text(PolicyReason reason) {
  switch (reason) {
    case PolicyReason::kNoCredential: return "no_credential";
    case PolicyReason::kMethodDisabled: return "method_disabled";
    case PolicyReason::kSsoEnforced: return "sso_enforced";
    case PolicyReason::kMissingSecondFactor: return "missing_second_factor";
  }
  return "no_credential";
}

IdStatus IdentityProvider::withdraw_sign_up(const SignUpResult&) {
  return fail(IdentityError::unsupported("organisation management"));
}

IdStatus IdentityProvider::rename_user(const std::string&, const std::string&) {
  return fail(IdentityError::unsupported("changing a user's name"));
}

IdStatus IdentityProvider::link_idp_account(const std::string&, const IdpIntent&) {
  return fail(IdentityError::unsupported("linking an IdP account to an existing user"));
}

IdResult<bool> IdentityProvider::list_idp_links(const std::string&, const std::string&) {
  return fail(IdentityError::unsupported("listing a user's IdP links"));
}

}  // namespace ruk::identity
