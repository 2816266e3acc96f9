// The desktop app's sign-in hand-over: a one-time code, bound to one session and one PKCE
// challenge for 120 seconds, that the app redeems with its verifier for the session under a new
// token (the browser's token stops working). Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/core/identity/auth_error.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/store/records/session_record.hpp"

namespace ruk::identity {

inline constexpr std::int64_t kNativeGrantLifetimeSeconds = 120;

struct NativeToken {
  std::string access_token;
  std::int64_t expires_in = 0;
  std::string organisation_id;
};

// "native-grant:" + code, hashed: the grant's key in the login-flow store.
[[nodiscard]] std::string native_grant_key(std::string_view code);

// A new grant for the session; answers its code. The challenge must already be checked.
[[nodiscard]] Result<std::string, AuthError> create_native_grant(const IdentityContext& ctx,
                                                                 std::string_view session_hash,
                                                                 std::string_view code_challenge);

// Hands a browser's session to the desktop app: only a signed-in browser session
// (Refusal::kBrowserSessionRequired) with an S256 challenge (code_challenge_refusal()).
[[nodiscard]] Result<std::string, AuthError> grant_session_to_app(const IdentityContext& ctx,
                                                                  const std::optional<store::SessionRecord>& session,
                                                                  std::string_view code_challenge);

// Consumes the code (whatever follows) and moves its session to a new token. Every refusal is
// the same Refusal::kInvalidGrant, so a caller cannot tell which check failed.
[[nodiscard]] Result<NativeToken, AuthError> redeem_native_grant(const IdentityContext& ctx, std::string_view code,
                                                                 std::string_view code_verifier);

}  // namespace ruk::identity
