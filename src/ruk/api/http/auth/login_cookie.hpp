// The login cookie that carries a sign-in's flow token between its steps (or the
// `ruk-login-flow` header the desktop app sends instead). Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruk/api/http/headers.hpp"

namespace ruk::api::auth {

// "__Host-ruk_login" over TLS, else "ruk_login".
[[nodiscard]] std::string login_cookie_name(bool secure);

// The login cookie (only the name in use), else the first `ruk-login-flow` header when it is
// visible ASCII, trimmed and not empty.
[[nodiscard]] std::optional<std::string> login_flow_token(const Headers& headers, bool secure);

// `cache-control: no-store`, then the login cookie with the token and Max-Age 900 when given.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> sign_in_headers(bool secure,
                                                                               const std::optional<std::string>& token);

// The login cookie cleared (empty value, Max-Age 0).
[[nodiscard]] std::string clear_login_cookie(bool secure);

// The login cookie set to a token for 900 seconds.
[[nodiscard]] std::string set_login_cookie(bool secure, std::string_view token);

}  // namespace ruk::api::auth
