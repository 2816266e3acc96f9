// Keeping login flows: sealed under the server key in the login-flow store for 900 seconds,
// found by the SHA-256 of a random flow token that the client holds in the login cookie or the
// `ruk-login-flow` header. Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/headers.hpp"
#include "ruk/base/result.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/identity/login_flow.hpp"

namespace ruk::identity {

// Stores the flow under the token (replacing any earlier one), sealed with the token's hash as
// associated data; the row lives 900 seconds from now.
[[nodiscard]] Result<void, api::ApiError> save_login_flow(const IdentityContext& ctx, std::string_view token,
                                                          const LoginFlow& flow);

// The flow stored under the token, or nothing when there is no token, no row, a row that does
// not open or parse, or a flow past its expiry. Only store failures are errors.
[[nodiscard]] Result<std::optional<LoginFlow>, api::ApiError> load_login_flow(const IdentityContext& ctx,
                                                                              const std::optional<std::string>& token);

[[nodiscard]] Result<void, api::ApiError> discard_login_flow(const IdentityContext& ctx, std::string_view token);

// "__Host-ruk_login" over TLS, else "ruk_login".
[[nodiscard]] std::string login_cookie_name(bool secure);

// The login cookie (only the name in use), else the first `ruk-login-flow` header when it is
// visible ASCII, trimmed and not empty.
[[nodiscard]] std::optional<std::string> login_flow_token(const api::Headers& headers, bool secure);

// `cache-control: no-store`, then the login cookie with the token and Max-Age 900 when given.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> sign_in_headers(bool secure,
                                                                               const std::optional<std::string>& token);

// The login cookie cleared (empty value, Max-Age 0).
[[nodiscard]] std::string clear_login_cookie(bool secure);

// The login cookie set to a token for 900 seconds.
[[nodiscard]] std::string set_login_cookie(bool secure, std::string_view token);

}  // namespace ruk::identity
