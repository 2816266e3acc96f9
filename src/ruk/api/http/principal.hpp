// The caller of an authenticated request: a person with a session, a person known to the
// identity issuer, or a service identity acting through an API key or an app token. A value:
// every extraction yields a private copy.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/core/keys/api_key_format.hpp"
#include "ruk/core/keys/app_token.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/session_record.hpp"
#include "ruk/core/store/records/user_record.hpp"

namespace ruk::api {

// Every API key and every app token begins with one of these fixed prefixes (defined by the keys).
inline constexpr std::string_view kApiKeyPrefix = ::ruk::keys::kApiKeyPrefix;
inline constexpr std::string_view kAppTokenPrefix = ::ruk::keys::kAppTokenPrefix;

struct ServiceIdentityDetails {
  // The key id filled in by API-key authentication; empty when the identity was reached otherwise.
  std::string key_details;
  std::optional<std::string> api_key_id;     // the key an app token was issued under
  std::optional<std::string> share_link_id;  // the share link the identity serves
  friend bool operator==(const ServiceIdentityDetails&, const ServiceIdentityDetails&) = default;
};

struct Principal {
  store::UserRecord user;
  store::OrganisationRecord organisation;
  std::optional<store::SessionRecord> session;
  // Present exactly when the caller is a service identity.
  std::optional<ServiceIdentityDetails> service_identity;

  [[nodiscard]] const std::string& organisation_id() const { return organisation.id; }
  [[nodiscard]] bool is_service_identity() const { return service_identity.has_value(); }
  friend bool operator==(const Principal&, const Principal&) = default;
};

// The principal of a valid app token, followed by what the token says about its holder.
struct AppPrincipal {
  Principal principal;
  ::ruk::keys::AppTokenClaims claims;
};

// The principal with the service-identity part's api_key_id replaced; people are unchanged.
[[nodiscard]] Principal principal_with_actor_detail(Principal principal, std::optional<std::string> api_key_id);

}  // namespace ruk::api
