#include "ruk/api/http/auth/sign_in_answers.hpp"

#include <algorithm>

#include "ruk/api/http/auth/auth_errors.hpp"
#include "ruk/api/http/auth/login_cookie.hpp"
#include "ruk/api/http/cookies.hpp"
#include "ruk/api/http/route.hpp"
#include "ruk/core/identity/sign_out.hpp"
#include "ruk/core/net/client_address.hpp"

namespace ruk::api::auth {
namespace {
constexpr std::size_t kMaxOtherOrganisations = 9;

// Puts `cache-control: no-store` before the response's other headers.
void put_no_store_first(Response& response) {
  Headers headers{{"cache-control", "no-store"}};
  for (const auto& [k, v] : response.headers.entries()) headers.add(k, v);
  response.headers = std::move(headers);
}
}  // namespace

Response sign_in_error(const ApiError& error, const std::vector<std::uint16_t>& declared, bool no_store) {
  Response response;
  if (error.is_transient()) {
    response = with_retry_after(api_error_into_response(503, error_detail(error)));
  } else {
    const bool kept = std::find(declared.begin(), declared.end(), error.status) != declared.end();
    response = api_error_into_response(kept ? error.status : 500, error_detail(error));
  }
  if (no_store) put_no_store_first(response);
  return response;
}

Response sign_in_error(const Request& request, const ApiError& error, bool no_store) {
  static const std::vector<std::uint16_t> kNone;
  const auto& declared = request.ext.route != nullptr ? request.ext.route->meta.error_statuses : kNone;
  return sign_in_error(error, declared, no_store);
}

Response sign_in_refusal(const Request& request, const identity::AuthError& error, bool no_store) {
  return sign_in_error(request, api_error_of(error), no_store);
}

Response no_store_json(std::uint16_t status, std::string json_text) {
  Response response = Response::json(status, std::move(json_text));
  put_no_store_first(response);
  return response;
}

Response sign_in_redirect(std::string location, std::vector<std::string> cookies) {
  Response response = Response::empty(302);
  response.headers.add("location", std::move(location));
  for (auto& c : cookies) response.headers.add("set-cookie", std::move(c));
  response.headers.add("cache-control", "no-store");
  return response;
}

std::vector<std::string> set_session_cookie(const identity::IdentityContext& ctx, const Headers& headers,
                                            const std::string& organisation_id, const std::string& token,
                                            std::uint32_t lifetime_minutes) {
  const bool secure = ctx.settings.secure_cookies;
  const SessionCookies device = read_session_cookies(headers, secure);
  std::vector<std::string> clears;
  std::vector<std::string> kept;
  for (const auto& [org, old_token] : device.per_organisation) {
    if (org == organisation_id) {
      // Signing in again replaces the organisation's older session.
      identity::drop_session(ctx, old_token);
    } else if (kept.size() < kMaxOtherOrganisations) {
      kept.push_back(org);
    } else {
      identity::drop_session(ctx, old_token);
      clears.push_back(clear_cookie_value(secure, organisation_session_cookie_name(secure, org)));
    }
  }
  std::vector<std::string> out = std::move(clears);
  out.push_back(build_set_cookie_value(secure, organisation_session_cookie_name(secure, organisation_id), token,
                                       std::int64_t{lifetime_minutes} * 60));
  std::string order = organisation_id;
  for (const auto& org : kept) order += "." + org;
  out.push_back(build_set_cookie_value(secure, cookie_name(secure, kOrganisationListCookie), order,
                                       kOrganisationListMaxAge));
  return out;
}

std::vector<std::string> login_outcome_cookies(const identity::IdentityContext& ctx, const Headers& headers,
                                               const identity::LoginOutcome& outcome) {
  std::vector<std::string> cookies;
  if (outcome.session) {
    cookies = set_session_cookie(ctx, headers, outcome.session->organisation_id, outcome.session->token,
                                 outcome.session->lifetime_minutes);
  }
  const bool secure = ctx.settings.secure_cookies;
  if (const auto* set = std::get_if<identity::FlowCookieSet>(&outcome.flow_cookie)) {
    cookies.push_back(set_login_cookie(secure, set->token));
  } else if (std::holds_alternative<identity::FlowCookieClear>(outcome.flow_cookie)) {
    cookies.push_back(clear_login_cookie(secure));
  }
  return cookies;
}

Response login_outcome_answer(const identity::IdentityContext& ctx, const Headers& headers,
                              const identity::LoginOutcome& outcome) {
  Response response = no_store_json(200, identity::login_progress_json(outcome.progress));
  for (auto& value : login_outcome_cookies(ctx, headers, outcome)) response.headers.add("set-cookie", std::move(value));
  return response;
}

Response sign_in_step_answer(const identity::IdentityContext& ctx, const Request& request,
                             const Result<identity::LoginOutcome, identity::AuthError>& result) {
  if (!result) return sign_in_refusal(request, result.error());
  return login_outcome_answer(ctx, request.headers, *result);
}

std::vector<std::string> signout_cookies(const identity::IdentityContext& ctx, const Headers& headers) {
  if (headers.get("authorization")) return {};
  const bool secure = ctx.settings.secure_cookies;
  auto chosen = session_cookie_token(headers, secure);
  if (!chosen) return {};
  if (!chosen->organisation_id) return {clear_cookie_value(secure, cookie_name(secure, kSessionCookie))};
  std::vector<std::string> out{
      clear_cookie_value(secure, organisation_session_cookie_name(secure, *chosen->organisation_id))};
  std::string order;
  for (const auto& [org, token] : read_session_cookies(headers, secure).per_organisation) {
    if (org == *chosen->organisation_id) continue;
    order += (order.empty() ? "" : ".") + org;
  }
  const std::string list = cookie_name(secure, kOrganisationListCookie);
  out.push_back(order.empty() ? clear_cookie_value(secure, list)
                              : build_set_cookie_value(secure, list, order, kOrganisationListMaxAge));
  return out;
}

std::string client_address(const identity::IdentityContext& ctx, const Request& request) {
  std::vector<std::string_view> forwarded = request.headers.get_all("x-forwarded-for");
  std::optional<net::IpAddress> peer;
  if (request.peer_address) {
    peer = net::parse_socket_address_ip(*request.peer_address);
    if (!peer) peer = net::parse_ip(*request.peer_address);
  }
  return net::client_ip(forwarded, peer, ctx.settings.trusted_proxies);
}

}  // namespace ruk::api::auth
