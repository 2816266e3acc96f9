#include "ruk/core/identity/login_flows.hpp"

#include "ruk/api/http/cookies.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/core/identity/sealing.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"
#include "ruk/core/store/login_flow_store.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::identity {

Result<void, api::ApiError> save_login_flow(const IdentityContext& ctx, std::string_view token, const LoginFlow& flow) {
  const std::string key = sha256_hex(token);
  auto sealed = RUK_TRY(seal_string(ctx, key, login_flow_to_json(flow)));
  auto put = ctx.stores->login_flow_store->put_login_flow(key, sealed, std::chrono::seconds(kLoginFlowLifetimeSeconds));
  if (!put) return fail(api_error_from_store_error(put.error()));
  return {};
}

Result<std::optional<LoginFlow>, api::ApiError> load_login_flow(const IdentityContext& ctx,
                                                                const std::optional<std::string>& token) {
  if (!token) return std::optional<LoginFlow>{};
  const std::string key = sha256_hex(*token);
  auto row = ctx.stores->login_flow_store->get_login_flow(key);
  if (!row) return fail(api_error_from_store_error(row.error()));
  if (!*row) return std::optional<LoginFlow>{};
  // A flow sealed under an earlier key (before a restart) or for another token reads as none.
  auto opened = open_sealed_string(ctx, key, *row);
  if (!opened) return std::optional<LoginFlow>{};
  auto flow = login_flow_from_json(*opened);
  if (!flow || flow->expires_at <= ctx.now().unix_seconds()) return std::optional<LoginFlow>{};
  return flow;
}

Result<void, api::ApiError> discard_login_flow(const IdentityContext& ctx, std::string_view token) {
  auto deleted = ctx.stores->login_flow_store->delete_login_flow(sha256_hex(token));
  if (!deleted) return fail(api_error_from_store_error(deleted.error()));
  return {};
}

std::string login_cookie_name(bool secure) { return api::cookie_name(secure, api::kLoginFlowCookie); }

std::optional<std::string> login_flow_token(const api::Headers& headers, bool secure) {
  if (auto cookie = api::request_cookie(headers, login_cookie_name(secure))) return cookie;
  auto header = headers.get("ruk-login-flow");
  if (!header || !api::is_visible_ascii(*header)) return std::nullopt;
  auto trimmed = api::trim_http_whitespace(*header);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::string set_login_cookie(bool secure, std::string_view token) {
  return api::build_set_cookie_value(secure, login_cookie_name(secure), token, kLoginFlowLifetimeSeconds);
}

std::string clear_login_cookie(bool secure) { return api::clear_cookie_value(secure, login_cookie_name(secure)); }

std::vector<std::pair<std::string, std::string>> sign_in_headers(bool secure, const std::optional<std::string>& token) {
  std::vector<std::pair<std::string, std::string>> headers{{"cache-control", "no-store"}};
  if (token) headers.emplace_back("set-cookie", set_login_cookie(secure, *token));
  return headers;
}

}  // namespace ruk::identity
