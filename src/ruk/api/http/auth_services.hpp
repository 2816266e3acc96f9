// The sign-in services the request principal relies on, implemented by the identity and key
// areas: resolving a native session token, verifying the identity issuer's signed tokens, and
// authenticating API keys. Implementations are shared by all request threads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/principal.hpp"
#include "ruk/api/http/scopes.hpp"
#include "ruk/base/result.hpp"

namespace ruk::api {

class AppState;

class SessionResolver {
 public:
  virtual ~SessionResolver() = default;
  // The principal of a live session (its session attached), deleting an expired one and
  // re-validating it when its periodic check is due; 401 "unauthenticated" when there is none.
  [[nodiscard]] virtual Result<Principal, ApiError> session_from_token(const AppState& state, std::string_view token) = 0;
};

class IssuerTokenVerifier {
 public:
  virtual ~IssuerTokenVerifier() = default;
  // Whether OIDC_API_AUDIENCE is set; signed tokens are refused while it is not.
  [[nodiscard]] virtual bool has_api_audience() const = 0;
  // The token's claims, or why it was refused (the text never reaches the client).
  [[nodiscard]] virtual Result<boost::json::object, std::string> validate_issuer_token(std::string_view token) = 0;
};

struct AuthenticatedApiKey {
  Principal principal;               // the key's service identity, key details filled in
  std::vector<ApiScope> scopes;
  bool scim_token = false;           // the identity is managed by SCIM
  std::string rate_limit_key;        // the text the limiter counts the key under
};

class ApiKeyAuthenticator {
 public:
  virtual ~ApiKeyAuthenticator() = default;
  // 401 "unauthenticated" for malformed, unknown, revoked or expired keys and disabled identities.
  [[nodiscard]] virtual Result<AuthenticatedApiKey, ApiError> authenticate_api_key(const AppState& state,
                                                                                   std::string_view key) = 0;
};

}  // namespace ruk::api
