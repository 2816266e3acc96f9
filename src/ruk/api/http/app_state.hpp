// AppState: the one value that every handler and service-using stage receives, bundling the
// server configuration, the stores and the shared services of the running organisation.
// Built once when the organisation opens and never changed after; copies share their components
// (each shared component guards itself), so a copy may be used from any thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "ruk/api/http/rate_limiter.hpp"
#include "ruk/base/result.hpp"
#include "ruk/core/net/client_address.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::domain {
class ReleaseGate;
}
namespace ruk::identity {
class IdentityProvider;
}
namespace ruk::jobs {
struct JobQueue;
}
namespace ruk::vault {
class AesGcmKey;
class Vault;
struct SystemKeys;
}

namespace ruk::api {

class SessionResolver;
class IssuerTokenVerifier;

// The settings of the server configuration that the API core reads.
struct ServerConfig {
  std::string app_origin;
  bool serve_fake_chat_platform = false;
  struct SlackApp {
    std::string client_id;
    std::string client_secret;
    std::string signing_secret;
    std::string app_token;
  };
  std::optional<SlackApp> slack_app;
  struct MicrosoftApp {
    std::string app_id;
    std::string app_secret;
  };
  std::optional<MicrosoftApp> microsoft_app;
  std::optional<std::array<std::uint8_t, 32>> installation_key;
  std::uint32_t api_requests_per_minute = 600;
  std::uint32_t share_link_attempts_per_minute = 60;
  std::uint32_t webhook_deliveries_per_minute = 60;
  // Which x-forwarded-for entries name the client; the Local organisation trusts one hop.
  net::TrustedProxies trusted_proxies = net::TrustedProxyHops{1};
  bool secure_cookies = false;
  std::string oidc_issuer;
  std::optional<std::string> oidc_organisation_claim;
  bool conversations_people_enabled = false;
  bool conversations_channels_enabled = false;
  bool conversations_asks_enabled = false;
  bool conversations_mirror_enabled = false;
};

// What domain code and the organisation's background work need as well.
struct CoreState {
  std::shared_ptr<const ServerConfig> config;
  store::Stores stores;
  // Wraps and unwraps the organisations' data keys under the installation key.
  std::shared_ptr<const vault::Vault> data_keys;
  std::shared_ptr<identity::IdentityProvider> identity;
  // The sign-in layer: resolves native session tokens (implemented by the identity area).
  std::shared_ptr<SessionResolver> sessions;
  // Verifies signed bearer tokens of the configured identity issuer.
  std::shared_ptr<IssuerTokenVerifier> issuer_tokens;
  // Absent when the installation has no job queue; operations that enqueue then refuse.
  std::shared_ptr<jobs::JobQueue> jobs;
  // Seals the short self-contained tokens the server hands out, under the installation key.
  std::shared_ptr<const vault::AesGcmKey> token_cipher;
};

// Fixed settings of the API layer, in the order and with the values the Local organisation gives.
struct FixedSettings {
  std::array<std::chrono::seconds, 9> durations{std::chrono::seconds(120),  std::chrono::seconds(900),
                                                std::chrono::seconds(10),   std::chrono::seconds(1800),
                                                std::chrono::seconds(900),  std::chrono::seconds(900),
                                                std::chrono::seconds(14400), std::chrono::seconds(120),
                                                std::chrono::seconds(600)};
  std::array<std::uint64_t, 7> sizes{536'870'912, 100, 268'435'456, 1'048'576, 10'485'760, 30'000, 67'108'864};
  std::array<std::uint32_t, 3> limits{50, 20, 20};
  bool flag = false;
};

// Copies share every component (reference counts are atomic); the settings are copied.
class AppState {
 public:
  CoreState core;
  std::shared_ptr<jobs::JobQueue> jobs;
  // Cancelled when the organisation closes; long-running request work ends with it. Every copy
  // shares the one stop state.
  std::stop_source shutdown;
  std::shared_ptr<RateLimiter> api_rate_limiter = std::make_shared<RateLimiter>();
  std::shared_ptr<RateLimiter> share_link_rate_limiter = std::make_shared<RateLimiter>();
  std::shared_ptr<RateLimiter> webhook_rate_limiter = std::make_shared<RateLimiter>();
  // The rollout gate of the conversations-with-people features, its cache shared by every copy.
  std::shared_ptr<domain::ReleaseGate> release_gate;
  FixedSettings settings;

  [[nodiscard]] const ServerConfig& config() const { return *core.config; }
};

// The vault and the token cipher under the installation key: the configured one, else fresh
// random bytes for this start (so tokens sealed before a restart no longer open). Refuses a
// configured key while DATA_KEY_KMS_KEY_ID is set.
[[nodiscard]] Result<vault::SystemKeys, std::string> installation_keys_for(
    const ServerConfig& config, const std::function<std::optional<std::string>(std::string_view)>& env);

}  // namespace ruk::api
