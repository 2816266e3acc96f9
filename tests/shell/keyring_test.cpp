// The keyring store without a Secret Service to talk to: every operation fails with the keyring's
// own text, and storing a key answers "keychain_unavailable".
#include <gtest/gtest.h>

#include <cstdlib>

#include "shell_test_support.hpp"
#include "ruk/shell/keyring_secret_store.hpp"
#include "ruk/shell/provider_commands.hpp"

namespace ruk::shell {
namespace {

TEST(KeyringSecretStore, WithoutASecretServiceNothingIsStored) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ruk-test-bus", 1);
  auto keyring = std::make_shared<KeyringSecretStore>();
  EXPECT_FALSE(keyring->get_secret("model-provider-key anthropic https://a.example"));
  auto stored = keyring->set_secret("model-provider-key anthropic https://a.example", "sk-secret");
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().find("sk-secret"), std::string::npos) << "the key never shows in an error";
  EXPECT_FALSE(keyring->delete_secret("model-provider-key anthropic https://a.example"));

  testing::TempDir dir;
  LocalState local(local_paths(dir.path() / "local", dir.path()), keyring);
  EXPECT_EQ(local_provider_key_set(local, std::string("sk-secret")).error(), "keychain_unavailable");
  EXPECT_FALSE(provider_settings_view(local).keychain_available);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "local")) << "no file holds the key instead";
}

}  // namespace
}  // namespace ruk::shell
