// The sign-in services the request principal relies on, implemented by the identity area:
// resolving a native session token and verifying the identity issuer's signed tokens.
// Implementations are shared by all request threads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/principal.hpp"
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

}  // namespace ruk::api
