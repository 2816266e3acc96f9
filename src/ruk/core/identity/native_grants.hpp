// The desktop app's sign-in hand-over: a one-time code, bound to one session and one PKCE
// challenge for 120 seconds, that the app redeems with its verifier for the session under a new
// token (the browser's token stops working). Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ruk/api/http/api_error.hpp"
#include "ruk/base/result.hpp"
#include "ruk/core/identity/identity_context.hpp"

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
[[nodiscard]] Result<std::string, api::ApiError> create_native_grant(const IdentityContext& ctx,
                                                                     std::string_view session_hash,
                                                                     std::string_view code_challenge);

// Consumes the code (whatever follows) and moves its session to a new token. Every refusal is
// the same 400 "invalid_grant", so a caller cannot tell which check failed.
[[nodiscard]] Result<NativeToken, api::ApiError> redeem_native_grant(const IdentityContext& ctx, std::string_view code,
                                                                     std::string_view code_verifier);

[[nodiscard]] api::ApiError invalid_grant_error();

}  // namespace ruk::identity
