// The Local organisation's provider: no capability, no scopes, and every operation refused by
// the name of its feature (the names reach people in 422 "unsupported" messages).
#include "ruk/core/identity/local_identity_provider.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace ruk::identity {
namespace {

TEST(LocalIdentityProvider, OffersNothing) {
  LocalIdentityProvider p;
  EXPECT_EQ(p.capabilities(), Capabilities{});
  EXPECT_TRUE(p.login_scopes(std::string("org")).empty());
  EXPECT_EQ(p.auth_request_id("https://issuer/authorize?authRequest=1"), std::nullopt);
  EXPECT_EQ(p.login_policy_hint(std::nullopt), std::nullopt);
}

TEST(LocalIdentityProvider, RefusesEveryOperationByItsFeature) {
  LocalIdentityProvider p;
  const LoginSession s{"id", "token", "subject"};
  const IdpIntent intent{};
  const SignUpRequest signup{};
  const NewIdpUser user{};
  auto error_of = [](const auto& result) { return result.error(); };
  const std::vector<std::pair<const char*, std::function<IdentityError()>>> cases = {
      {"self-serve sign-up", [&] { return error_of(p.sign_up(signup)); }},
      {"organisation management", [&] { return error_of(p.create_organisation(signup)); }},
      {"organisation management", [&] { return error_of(p.withdraw_sign_up({})); }},
      {"user management", [&] { return error_of(p.create_identity_user("o", user)); }},
      {"user management", [&] { return error_of(p.resend_invite("s")); }},
      {"user management", [&] { return error_of(p.delete_identity_user("s")); }},
      {"user management", [&] { return error_of(p.accept_invite_code("s", AcceptKind::kInvite, "c")); }},
      {"user management", [&] { return error_of(p.set_user_attributes("s", "e", "n")); }},
      {"user management", [&] { return error_of(p.provision_user("o", user)); }},
      {"user management", [&] { return error_of(p.deactivate_identity_user("s", true)); }},
      {"changing a user's name", [&] { return error_of(p.rename_user("s", "n")); }},
      {"user management", [&] { return error_of(p.end_identity_sessions("s")); }},
      {"user management", [&] { return error_of(p.find_identity_user("e")); }},
      {"user export", [&] { return error_of(p.export_identity_user("s")); }},
      {"session login", [&] { return error_of(p.start_login("s")); }},
      {"session login", [&] { return error_of(p.finish_login(s, check::Password{"pw"})); }},
      {"session login", [&] { return error_of(p.login_session_checks(s)); }},
      {"session login", [&] { return error_of(p.finish_auth_request(s, "id")); }},
      {"organisation IdPs", [&] { return error_of(p.start_idp_intent("i", "ok", "no")); }},
      {"organisation IdPs", [&] { return error_of(p.retrieve_idp_intent("i", "t")); }},
      {"organisation IdPs", [&] { return error_of(p.create_idp_user("o", intent, user)); }},
      {"linking an IdP account to an existing user", [&] { return error_of(p.link_idp_account("s", intent)); }},
      {"listing a user's IdP links", [&] { return error_of(p.list_idp_links("s", "i")); }},
      {"organisation IdPs", [&] { return error_of(p.create_intent_session("s", "i", "t")); }},
      {"organisation IdPs", [&] { return error_of(p.create_idp("o", "{}")); }},
      {"organisation IdPs", [&] { return error_of(p.delete_idp("o", "i")); }},
      {"organisation IdPs", [&] { return error_of(p.saml_metadata("i")); }},
      {"organisation login policy", [&] { return error_of(p.set_login_policy("o", "{}")); }},
      {"password reset", [&] { return error_of(p.request_password_reset("s")); }},
      {"password reset", [&] { return error_of(p.complete_password_reset("s", "c", "pw")); }},
      {"passwords", [&] { return error_of(p.set_password("s", "pw")); }},
      {"MFA", [&] { return error_of(p.mfa_status("s")); }},
      {"TOTP", [&] { return error_of(p.start_totp_registration("s")); }},
      {"TOTP", [&] { return error_of(p.verify_totp_registration("s", "c")); }},
      {"TOTP", [&] { return error_of(p.remove_totp("s")); }},
      {"passkeys", [&] { return error_of(p.start_passkey_registration("s", "rp")); }},
      {"passkeys", [&] { return error_of(p.finish_passkey_registration("s", "p", "{}", "n")); }},
      {"passkeys", [&] { return error_of(p.remove_passkey("s", "p")); }},
      {"event sync", [&] { return error_of(p.sync_events("")); }},
  };
  for (const auto& [feature, call] : cases) {
    EXPECT_EQ(call(), IdentityError::unsupported(feature)) << feature;
  }
}

}  // namespace
}  // namespace ruk::identity
