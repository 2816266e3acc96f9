// Keeping login flows: sealed under the server key in the login-flow store for 900 seconds,
// found by the SHA-256 of a random flow token that the client holds (the HTTP layer carries it in
// the login cookie or the `ruk-login-flow` header). Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/core/identity/auth_error.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/identity/login_flow.hpp"

namespace ruk::identity {

// Stores the flow under the token (replacing any earlier one), sealed with the token's hash as
// associated data; the row lives 900 seconds from now.
[[nodiscard]] Result<void, AuthError> save_login_flow(const IdentityContext& ctx, std::string_view token,
                                                      const LoginFlow& flow);

// The flow stored under the token, or nothing when there is no token, no row, a row that does
// not open or parse, or a flow past its expiry. Only store failures are errors.
[[nodiscard]] Result<std::optional<LoginFlow>, AuthError> load_login_flow(const IdentityContext& ctx,
                                                                          const std::optional<std::string>& token);

[[nodiscard]] Result<void, AuthError> discard_login_flow(const IdentityContext& ctx, std::string_view token);

}  // namespace ruk::identity
