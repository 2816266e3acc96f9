// The sign-in parts of the caller's view: the Local organisation's capabilities and the
// placeholder display name.
#include "ruk/core/identity/me_view.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "identity_test_env.hpp"

namespace ruk::identity {
namespace {

TEST(MeView, LocalOrganisationShowsEveryFeatureOff) {
  testing::IdentityTestEnv env;
  env.ctx().settings.signup_enabled = true;
  auto view = auth_view(env.ctx());
  EXPECT_EQ(view.at("mode"), "local");
  EXPECT_EQ(view.at("signup_enabled"), false);
  for (const auto& [name, flag] : view.at("capabilities").as_object()) EXPECT_EQ(flag, false) << name;
  EXPECT_EQ(view.at("capabilities").as_object().size(), 11u);
}

TEST(MeView, PlaceholderNames) {
  EXPECT_EQ(name_from_email(" jane.doe+work@example.com "), "Jane Doe");
  EXPECT_EQ(name_from_email("\xc3\xa9lodie_martin@x"), "\xc3\x89lodie Martin");
  EXPECT_EQ(name_from_email("+x@y"), "+x@y");
  testing::IdentityTestEnv env;
  store::UserRecord owner = env.user;
  owner.role = store::Role::kOwner;
  owner.email = "jane@acme.example";
  owner.display_name = "Jane";
  EXPECT_TRUE(name_is_placeholder(env.ctx(), owner, false));
  EXPECT_FALSE(name_is_placeholder(env.ctx(), owner, true));
  owner.display_name = "Administrator";
  EXPECT_TRUE(name_is_placeholder(env.ctx(), owner, false));
  owner.display_name = "Jane D.";
  EXPECT_FALSE(name_is_placeholder(env.ctx(), owner, false));
}

}  // namespace
}  // namespace ruk::identity
