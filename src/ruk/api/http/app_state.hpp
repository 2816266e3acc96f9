// AppState: the one value that every handler and service-using stage receives, bundling the
// server configuration, the stores and the shared services of the running organisation.
// Built once when the organisation opens and never changed after; copies share their components
// (each shared component guards itself), so a copy may be used from any thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "ruk/api/http/rate_limiter.hpp"

namespace ruk::store {
struct Stores;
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
  std::shared_ptr<const store::Stores> stores;
  // The sign-in layer: resolves native session tokens (implemented by the identity area).
  std::shared_ptr<SessionResolver> sessions;
  // Verifies signed bearer tokens of the configured identity issuer.
  std::shared_ptr<IssuerTokenVerifier> issuer_tokens;
};

class AppState {
 public:
  CoreState core;
  // Cancelled when the organisation closes; long-running request work ends with it.
  std::stop_source shutdown;
  std::shared_ptr<RateLimiter> api_rate_limiter = std::make_shared<RateLimiter>();
  std::shared_ptr<RateLimiter> share_link_rate_limiter = std::make_shared<RateLimiter>();
  std::shared_ptr<RateLimiter> webhook_rate_limiter = std::make_shared<RateLimiter>();

  [[nodiscard]] const ServerConfig& config() const { return *core.config; }
};

}  // namespace ruk::api
