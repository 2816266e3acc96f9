// The client of the one OpenID Connect issuer the installation trusts: its discovery document,
// its key set, token checks, authorisation URLs with PKCE and token endpoint requests.
// One object per process, shared by reference counting; every method is safe from any thread.
// The two caches sit behind their own reader-writer locks, and no lock is held while fetching.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/identity/auth_request.hpp"
#include "ruk/base/form_urlencoded.hpp"
#include "ruk/core/identity/http_fetcher.hpp"

namespace ruk::identity {

struct Discovery {
  std::string issuer;
  std::string authorization_endpoint;
  std::string token_endpoint;
  std::string jwks_uri;
  std::optional<std::string> end_session_endpoint;
};

// A failure of the issuer client: the message callers log or show, and the lower-level cause.
struct OidcError {
  std::string message;
  std::string cause;
};

struct TokenSet {
  std::string access_token;
  std::optional<std::uint64_t> expires_in;
  std::optional<std::string> refresh_token;
  std::optional<std::string> id_token;
};

// A token request either refused by the issuer (final: the grant is dead) or failed for the moment.
struct TokenError {
  enum class Kind { kRefused, kFailed };
  Kind kind = Kind::kFailed;
  std::string code;     // the issuer's OAuth error code of a refusal
  std::string message;  // the failure's description
};

struct OidcClientConfig {
  std::string issuer;  // absolute URL without a trailing slash
  std::string client_id;
  std::string redirect_uri;
  std::vector<std::string> api_audiences;
  std::optional<std::string> client_secret;
  // Where this server reaches the issuer when that differs from its public address.
  std::optional<std::string> internal_issuer;
};

inline constexpr std::chrono::seconds kIssuerCacheLifetime{3600};
inline constexpr std::chrono::seconds kUnknownKeyRefetchThrottle{30};
inline constexpr std::int64_t kTokenLeewaySeconds = 60;

// A clock on which only differences mean something; used for cache ages.
class SteadyClock final : public Clock {
 public:
  [[nodiscard]] Instant now() const override;
};

class OidcClient {
 public:
  // `wall` gives the time that token expiries are compared with; `monotonic` the cache ages.
  OidcClient(OidcClientConfig config, std::shared_ptr<const HttpFetcher> web_client,
             std::shared_ptr<const Clock> wall, std::shared_ptr<const Clock> monotonic);

  const OidcClientConfig& config() const { return config_; }

  [[nodiscard]] Result<Discovery, OidcError> discover() const;

  // Verifies a signed token against the issuer's key set; answers its claims.
  [[nodiscard]] Result<boost::json::object, OidcError> verify_token(std::string_view token,
                                                                    std::span<const std::string> audiences) const;

  // The issuer's sign-in address for the request, with PKCE S256.
  [[nodiscard]] Result<std::string, OidcError> authorize_url(const AuthRequest& request) const;

  // One form-encoded POST to the token endpoint.
  [[nodiscard]] Result<TokenSet, TokenError> token_request(const FormPairs& form) const;

  // verify_token with the client id as the one audience, then azp and nonce.
  [[nodiscard]] Result<boost::json::object, OidcError> verify_id_token(std::string_view id_token,
                                                                       std::string_view expected_nonce) const;

  // The URL with its issuer prefix replaced by the internal issuer address, when one is configured.
  [[nodiscard]] Result<std::string, OidcError> to_internal_url(std::string_view url) const;

  const HttpFetcher& web_client() const { return *web_client_; }

 private:
  struct CachedDiscovery {
    Discovery document;
    Instant fetched_at;
  };
  struct CachedKeys {
    std::vector<boost::json::object> keys;
    Instant fetched_at;
  };

  std::int64_t age_seconds(Instant fetched_at) const;
  Result<std::vector<boost::json::object>, OidcError> fetch_key_set() const;

  OidcClientConfig config_;
  std::shared_ptr<const HttpFetcher> web_client_;
  std::shared_ptr<const Clock> wall_;
  std::shared_ptr<const Clock> monotonic_;

  mutable std::shared_mutex discovery_mutex_;
  mutable std::optional<CachedDiscovery> discovery_cache_;  // guarded by discovery_mutex_
  mutable std::shared_mutex jwks_mutex_;
  mutable std::optional<CachedKeys> jwks_cache_;  // guarded by jwks_mutex_
};

// Reads a token endpoint's success body. Exposed for tests of the body rules.
[[nodiscard]] Result<TokenSet, std::string> parse_token_set(std::string_view body);

}  // namespace ruk::identity
