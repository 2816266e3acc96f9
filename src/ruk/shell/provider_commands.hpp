// The provider settings and key commands: show the settings, change the base URL (which forgets
// the old URL's key), store or remove the key, and test the stored key against the provider.
// After each effective change a running organisation's model client is rebuilt. Changes hold the
// settings lock from their first read to their answer. Errors are the commands' own short texts.
// Safe from any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <boost/json/object.hpp>

#include "ruk/base/result.hpp"
#include "ruk/shell/provider_settings.hpp"

namespace ruk::shell {

class LocalState;

struct ProviderSettingsView {
  std::string provider;
  std::string base_url;
  std::string default_base_url;
  bool key_set = false;
  std::optional<std::string> key_last4;
  bool keychain_available = true;
};

[[nodiscard]] boost::json::object to_json(const ProviderSettingsView& view);

[[nodiscard]] ProviderSettingsView provider_settings_view(LocalState& local);

// "invalid_base_url", or "saving the settings failed: " and the system's error text.
[[nodiscard]] Result<ProviderSettingsView, std::string> local_settings_set(LocalState& local,
                                                                          const ProviderSettings& settings);

// A key, or none to remove it. "invalid_key" for a key of white space alone; "keychain_unavailable"
// when the keyring refuses (its own text is dropped).
[[nodiscard]] Result<ProviderSettingsView, std::string> local_provider_key_set(LocalState& local,
                                                                              const std::optional<std::string>& key);

// Installs a freshly built model client into the running organisation; nothing before it started.
void refresh_model_client(LocalState& local);

// {"ok":true}, or {"ok":false,"reason":...} with "no_key", "unreachable", "unauthorized" or
// "rejected". Never an error of its own; the provider's answer body is not read.
[[nodiscard]] boost::json::object local_provider_test(LocalState& local,
                                                      std::chrono::milliseconds timeout = std::chrono::seconds(15));

}  // namespace ruk::shell
