// AppState: the one value that every handler and service-using stage receives, bundling the
// server configuration, the stores and the shared services of the running organisation.
// Built once when the organisation opens and never changed after; copies share their components
// (each shared component guards itself), so a copy may be used from any thread.
#pragma once

#include <array>
#include <vector>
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
#include "ruk/core/sandbox/run_environments.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::blob {
class BlobStore;
}
namespace ruk::domain {
class ReleaseGate;
}
namespace ruk::files {
struct FileService;
}
namespace ruk::events {
class LiveEventBus;
}
namespace ruk::identity {
class IdentityProvider;
}
namespace ruk::index {
class IndexRegistry;
}
namespace ruk::jobs {
struct JobQueue;
}
namespace ruk::search {
class SearchIndexer;
}
namespace ruk::vault {
class AesGcmKey;
class Vault;
struct MailWorkerKeys;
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
  // SIGNUP_ENABLED: self-serve sign-up, where the identity provider offers it too.
  bool signup_enabled = false;
  // Push channels: the Web Push (VAPID) public key, base64url, and whether FCM and APNs device
  // tokens may register. This server sends no push itself; a registration needs its channel on.
  std::optional<std::string> web_push_public_key;
  bool fcm_enabled = false;
  bool apns_enabled = false;

  // The server runs as the Local organisation of a desktop app.
  bool local_organisation = false;
  // The origin under which the desktop shell serves its own web view; it passes the origin check.
  std::string web_view_origin;
  // How often a session is looked at again (its issuer tokens refreshed).
  std::chrono::seconds session_check_interval{300};
  std::vector<std::string> sign_in_scopes;
  // The public client identifiers of the external sign-in integrations.
  std::string google_client_id;
  std::string microsoft_client_id;
  std::string slack_api_base;
  // The model a new conversation uses, and every model offered, the default first.
  std::string default_model;
  std::vector<std::string> models;
  sandbox::SandboxSizes sandbox_sizes;
  std::vector<sandbox::RunEnvironment> run_environments;
  std::string os_name;
  std::string arch_name;
};

// The file contents of the organisation and the limits of writing them.
struct FileStorage {
  std::shared_ptr<blob::BlobStore> blobs;
  std::uint64_t max_file_bytes = 104'857'600;
  std::chrono::days trash_retention{30};
  std::uint32_t uploads_per_caller = 4;
};

// The limits of code execution and sandboxes.
struct SandboxSettings {
  bool code_execution_enabled = false;
  std::chrono::seconds code_execution_report_window{1800};
  std::chrono::seconds session_lifetime{14'400};
  std::uint32_t max_concurrent_runs = 50;
  std::uint32_t max_concurrent_sessions = 20;
  std::uint32_t max_concurrent_apps = 20;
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
  // Keys derived from the installation key for the outside mail worker: e-mail requests and
  // unsubscribe tokens are sealed under them, never under the token cipher.
  std::shared_ptr<const vault::MailWorkerKeys> mail_worker_keys;
  FileStorage files;
  // The file operations of the organisation's spaces, with the uploads running per caller.
  std::shared_ptr<::ruk::files::FileService> file_service;
  // Live hints to the clients that follow a space or a person; none: nothing is published.
  std::shared_ptr<events::LiveEventBus> live;
  // The organisations' full-text indexes of the data directory; none without one.
  std::shared_ptr<index::IndexRegistry> search_index;
  // Answers searches (the index above, or a search service); none: search is unavailable.
  std::shared_ptr<::ruk::search::SearchIndexer> search;
};

// Copies share every component (reference counts are atomic); the settings are copied.
class AppState {
 public:
  CoreState core;
  // Cancelled when the organisation closes; long-running request work ends with it. Every copy
  // shares the one stop state.
  std::stop_source shutdown;
  std::shared_ptr<RateLimiter> api_rate_limiter = std::make_shared<RateLimiter>();
  std::shared_ptr<RateLimiter> share_link_rate_limiter = std::make_shared<RateLimiter>();
  std::shared_ptr<RateLimiter> webhook_rate_limiter = std::make_shared<RateLimiter>();
  // The rollout gate of the conversations-with-people features, its cache shared by every copy.
  std::shared_ptr<domain::ReleaseGate> release_gate;
  SandboxSettings sandbox;

  [[nodiscard]] const ServerConfig& config() const { return *core.config; }
};

// The vault and the token cipher under the installation key: the configured one, else fresh
// random bytes for this start (so tokens sealed before a restart no longer open). Refuses a
// configured key while DATA_KEY_KMS_KEY_ID is set.
[[nodiscard]] Result<vault::SystemKeys, std::string> installation_keys_for(
    const ServerConfig& config, const std::function<std::optional<std::string>(std::string_view)>& env);

}  // namespace ruk::api
