// Sessions: issuing one at the end of a sign-in, and turning a presented session token into the
// caller on every authenticated request (expiry, the periodic touch, the refresh of the issuer's
// sealed tokens). Stateless; safe from any thread (state lives in the session store).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "ruk/base/result.hpp"
#include "ruk/core/identity/auth_error.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/session_record.hpp"
#include "ruk/core/store/records/user_record.hpp"

namespace ruk::identity {

// What issue_session answers: the session cookie's organisation, the token and its lifetime.
struct IssuedSession {
  std::string organisation_id;
  std::string token;
  std::uint32_t lifetime_minutes = 0;

  friend bool operator==(const IssuedSession&, const IssuedSession&) = default;
};

// The issuer's tokens of a sign-in, if it went through the issuer.
struct IssuerTokens {
  std::optional<std::string> refresh_token;
  std::optional<std::string> id_token;
};

// A presented token resolved: the live session with its person and organisation.
struct SessionCaller {
  store::SessionRecord session;
  store::UserRecord user;
  store::OrganisationRecord organisation;
};

// The hex SHA-256 of a session token: the only form in which a token reaches a store.
[[nodiscard]] std::string session_token_hash(std::string_view token);

[[nodiscard]] Result<IssuedSession, AuthError> issue_session(const IdentityContext& ctx,
                                                             const store::UserRecord& user,
                                                             const store::OrganisationRecord& organisation,
                                                             std::string_view auth_method,
                                                             const IssuerTokens& tokens,
                                                             const boost::json::object& id_claims,
                                                             Instant authenticated_at);

// The owner's session that the desktop shell holds for itself: the `Authorization` value
// ("Bearer " and the token) and the instant it was issued.
struct LocalSession {
  std::string authorization;
  Instant issued_at;
};

// Issues the owner's native session (30 days, no issuer tokens, method "local") and removes the
// owner's other sessions in the organisation, so exactly one stays. Only the token's hash is stored.
[[nodiscard]] Result<LocalSession, AuthError> issue_local_session(const IdentityContext& ctx,
                                                                  const store::UserRecord& owner,
                                                                  const store::OrganisationRecord& organisation);

// The session behind a token, touched once per check interval (refreshing its issuer tokens),
// with its person and organisation; Refusal::kUnauthenticated for an unknown, expired or ended one.
[[nodiscard]] Result<SessionCaller, AuthError> session_from_token(const IdentityContext& ctx, std::string_view token);

// Refreshes the issuer's tokens of a session that this request just touched.
[[nodiscard]] Result<store::SessionRecord, AuthError> refresh_session(const IdentityContext& ctx,
                                                                      store::SessionRecord session);

// Loads the session's person and organisation with the lookup's retry rule.
[[nodiscard]] Result<SessionCaller, AuthError> lookup_session_caller(const IdentityContext& ctx,
                                                                     store::SessionRecord session);

// Renames the person at the identity provider when it manages users; "not found" is ignored.
[[nodiscard]] Result<void, AuthError> rename_identity_user(const IdentityContext& ctx, const store::UserRecord& user,
                                                           const std::string& display_name);

}  // namespace ruk::identity
