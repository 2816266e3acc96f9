#include "ruk/api/http/auth/login_cookie.hpp"

#include "ruk/api/http/cookies.hpp"
#include "ruk/core/identity/login_flow.hpp"

namespace ruk::api::auth {

std::string login_cookie_name(bool secure) { return cookie_name(secure, kLoginFlowCookie); }

std::optional<std::string> login_flow_token(const Headers& headers, bool secure) {
  if (auto cookie = request_cookie(headers, login_cookie_name(secure))) return cookie;
  auto header = headers.get("ruk-login-flow");
  if (!header || !is_visible_ascii(*header)) return std::nullopt;
  auto trimmed = trim_http_whitespace(*header);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::string set_login_cookie(bool secure, std::string_view token) {
  return build_set_cookie_value(secure, login_cookie_name(secure), token, identity::kLoginFlowLifetimeSeconds);
}

std::string clear_login_cookie(bool secure) { return clear_cookie_value(secure, login_cookie_name(secure)); }

std::vector<std::pair<std::string, std::string>> sign_in_headers(bool secure, const std::optional<std::string>& token) {
  std::vector<std::pair<std::string, std::string>> headers{{"cache-control", "no-store"}};
  if (token) headers.emplace_back("set-cookie", set_login_cookie(secure, *token));
  return headers;
}

}  // namespace ruk::api::auth
