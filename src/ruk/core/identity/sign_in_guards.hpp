// Guards shared by the sign-in flows: the limit on sign-in attempts, recording that a person has
// just authenticated, and the organisation's counterpart at the identity provider.
// Stateless; safe from any thread (state lives in the stores).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/core/identity/auth_error.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/user_record.hpp"

namespace ruk::identity {

inline constexpr std::int64_t kAddressAttemptWindowSeconds = 300;
inline constexpr std::uint32_t kAddressAttemptLimit = 30;
inline constexpr std::int64_t kAccountAttemptWindowSeconds = 900;
inline constexpr std::uint32_t kAccountAttemptLimit = 10;

// Counts one attempt under "ip:" + address (300 s) and, when given, under the account key
// (900 s); Refusal::kRateLimited beyond 30 or 10. Refused attempts count too.
[[nodiscard]] Result<void, AuthError> check_sign_in_attempts(const IdentityContext& ctx, std::string_view client_address,
                                                             const std::optional<std::string>& account_key);

// The account key made of three texts joined by ":".
[[nodiscard]] Result<void, AuthError> check_sign_in_attempts_for(const IdentityContext& ctx,
                                                                 std::string_view client_address, std::string_view a,
                                                                 std::string_view b, std::string_view c);

// Re-reads the person, activates an invited one, sets last_login_at and stores the change with
// its events, retrying concurrent changes up to five times. A missing or deactivated person is
// Refusal::kUnauthenticated.
[[nodiscard]] Result<store::UserRecord, AuthError> record_sign_in(const IdentityContext& ctx,
                                                                  const store::UserRecord& user,
                                                                  std::string_view method);

// The organisation's id at the identity provider, created there when the provider manages users.
[[nodiscard]] Result<std::string, AuthError> require_issuer_organisation(const IdentityContext& ctx,
                                                                         const store::OrganisationRecord& organisation);

}  // namespace ruk::identity
