// The model provider the assistant talks to: its settings in `settings.json` of the data directory
// and the keyring account of its key, derived from the settings so that a key always belongs to one
// base URL. Readers never fail: anything unreadable means the complete default settings.
// Pure functions and file reads; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"

namespace ruk::shell {

class SecretStore;

inline constexpr std::string_view kDefaultBaseUrl = "https://api.anthropic.com";

struct ProviderSettings {
  std::string provider = "anthropic";  // the only provider
  std::string base_url = std::string(kDefaultBaseUrl);
  friend bool operator==(const ProviderSettings&, const ProviderSettings&) = default;
};

// The base URL without surrounding white space and trailing "/", when it is an absolute HTTPS URL
// with a host, or plain HTTP to the loopback host (by name or IPv4 address), and has no user,
// password, query or fragment; none otherwise.
[[nodiscard]] std::optional<std::string> validate_base_url(std::string_view text);

// Reads the settings from their JSON text: "provider" ("anthropic", or {"anthropic": null}) and
// "base_url", other keys ignored; none when a key is missing, repeated or of another shape.
[[nodiscard]] std::optional<ProviderSettings> parse_provider_settings(std::string_view text);

// The settings in force: the file's when it is readable and valid, else the defaults.
[[nodiscard]] ProviderSettings read_provider_settings(const std::filesystem::path& settings_file);

// The file's content: pretty-printed, two-space indent, four lines, no final line feed.
[[nodiscard]] std::string provider_settings_text(const ProviderSettings& settings);

// "model-provider-key anthropic " followed by the base URL.
[[nodiscard]] std::string model_key_account(const ProviderSettings& settings);

// The key, none, or the keyring's error text.
[[nodiscard]] Result<std::optional<std::string>, std::string> read_model_key(SecretStore& secrets,
                                                                           const ProviderSettings& settings);

}  // namespace ruk::shell
