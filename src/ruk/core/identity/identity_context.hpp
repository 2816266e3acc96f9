// IdentityContext: what sign-in and session code needs of the running server: its sign-in
// settings, the stores, the identity provider, the issuer client, the sealing key and the clock.
// Built once when the organisation opens; immutable afterwards, and every component guards
// itself, so one context is shared by all request threads.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/net/client_address.hpp"

namespace ruk::store {
struct Stores;
}
namespace ruk::vault {
class AesGcmKey;
}

namespace ruk::identity {

class IdentityProvider;
class OidcClient;

// The installation's sign-in mode: the hosted identity provider, an external OIDC issuer, or the
// Local organisation (no step-up, no sign-in features).
enum class AuthMode { kZitadel, kExternal, kLocal };

[[nodiscard]] std::string_view auth_mode_text(AuthMode mode);

struct AuthSettings {
  AuthMode mode = AuthMode::kLocal;
  std::string issuer_name;
  // The issuer of stored identities (the configured OIDC issuer).
  std::string issuer;
  std::vector<std::string> scopes = {"openid", "profile", "email", "offline_access"};
  std::optional<std::string> organisation_claim;
  std::optional<std::string> single_organisation;
  // Cookies over TLS: "__Host-" names and the Secure attribute.
  bool secure_cookies = true;
  std::chrono::seconds session_check_interval{300};
  // The base of e-mailed links and of the passkey relying party id.
  std::string public_address = "http://localhost";
  // Where the API's assets (organisation logos) are served; the public address + "/api" when unset.
  std::optional<std::string> public_api_address;
  // Refused sign-ins are not answered before this much time has passed.
  std::chrono::milliseconds min_refusal_time{0};
  bool signup_enabled = false;
  // Which x-forwarded-for entries name the client; by default none do and the peer counts.
  net::TrustedProxies trusted_proxies = net::TrustedProxyNetworks{};
};

struct IdentityContext {
  AuthSettings settings;
  std::shared_ptr<const store::Stores> stores;
  std::shared_ptr<IdentityProvider> provider;
  std::shared_ptr<const OidcClient> oidc;
  // Seals login flows, native grants and the issuer tokens of sessions.
  std::shared_ptr<const vault::AesGcmKey> sealing_key;
  // Seals e-mail requests for the outside mail worker: a key derived for that alone, so the worker
  // never holds the key of sign-in state. None: no e-mail request can be made.
  std::shared_ptr<const vault::AesGcmKey> email_request_key;
  std::shared_ptr<const Clock> clock;
  // Whether this server can send e-mail (a worker for "email.send" is registered).
  std::function<bool()> email_available = [] { return false; };
  // Runs work that outlives the request (the e-mail of a link, a detached refresh).
  std::function<void(std::function<void()>)> spawn = [](std::function<void()> work) { work(); };
  // How store retries wait; tests replace it so that no test sleeps.
  std::function<void(std::chrono::milliseconds)> sleep;

  [[nodiscard]] Instant now() const { return clock->now(); }
};

}  // namespace ruk::identity
