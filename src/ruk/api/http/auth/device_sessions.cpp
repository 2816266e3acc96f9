// The organisations signed in on a device: GET /v1/auth/sessions and
// POST /v1/auth/sessions/{organisation_id}/activate. The device's cookies are the credentials.
#include <map>

#include <boost/json.hpp>

#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/api/http/cookies.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/identity/sessions.hpp"

namespace ruk::api::auth {
namespace {

using identity::IdentityContext;
using identity::SessionCaller;

// A token that no longer signs anyone in is a refusal; anything else is a failure to report.
bool is_failure(const identity::AuthError& error) { return !identity::refusal_of(error).has_value(); }

boost::json::object device_session_view(const IdentityContext& ctx, const SessionCaller& caller, bool active) {
  boost::json::object o;
  o["organisation_id"] = caller.organisation.id;
  o["organisation_name"] = caller.organisation.name;
  o["organisation_slug"] = caller.organisation.slug;
  if (caller.organisation.logo) {
    const std::string base = ctx.settings.public_api_address.value_or(ctx.settings.public_address + "/api");
    o["organisation_logo_url"] = base + "/v1/assets/logos/" + caller.organisation.id + "/" + caller.organisation.logo->value;
  }
  o["display_name"] = caller.user.display_name;
  o["active"] = active;
  return o;
}

std::string order_cookie(bool secure, const std::vector<std::string>& organisations) {
  if (organisations.empty()) return clear_cookie_value(secure, cookie_name(secure, kOrganisationListCookie));
  std::string order;
  for (const auto& org : organisations) order += (order.empty() ? "" : ".") + org;
  return build_set_cookie_value(secure, cookie_name(secure, kOrganisationListCookie), order, kOrganisationListMaxAge);
}

Result<Response, ApiError> list_device_sessions(const Ctx& context, const AppState&, Request& request) {
  const IdentityContext& ctx = *context;
  const bool secure = ctx.settings.secure_cookies;
  const SessionCookies device = read_session_cookies(request.headers, secure);
  // Each distinct token is looked up, and its session touched, once per listing.
  std::map<std::string, Result<SessionCaller, identity::AuthError>, std::less<>> resolved;
  auto resolve = [&](const std::string& token) {
    auto it = resolved.find(token);
    if (it == resolved.end()) it = resolved.emplace(token, identity::session_from_token(ctx, token)).first;
    return it->second;
  };
  std::vector<std::string> cookies;
  std::vector<SessionCaller> listed;
  for (const auto& [org, token] : device.per_organisation) {
    auto caller = resolve(token);
    if (!caller) {
      if (is_failure(caller.error())) return sign_in_refusal(request, caller.error());
      cookies.push_back(clear_cookie_value(secure, organisation_session_cookie_name(secure, org)));
      continue;
    }
    if (caller->session.organisation_id != org) {
      cookies.push_back(clear_cookie_value(secure, organisation_session_cookie_name(secure, org)));
      continue;
    }
    listed.push_back(std::move(*caller));
  }
  if (device.plain) {
    cookies.push_back(clear_cookie_value(secure, cookie_name(secure, kSessionCookie)));
    auto caller = resolve(*device.plain);
    if (!caller && is_failure(caller.error())) return sign_in_refusal(request, caller.error());
    if (caller) {
      const std::string org = caller->session.organisation_id;
      const bool held = std::any_of(device.per_organisation.begin(), device.per_organisation.end(),
                                    [&](const auto& p) { return p.first == org; });
      if (!held) {
        auto left = std::chrono::duration_cast<std::chrono::seconds>(caller->session.expires_at.since(ctx.now())).count();
        cookies.push_back(build_set_cookie_value(secure, organisation_session_cookie_name(secure, org), *device.plain,
                                                 std::max<std::int64_t>(left, 1)));
        listed.push_back(std::move(*caller));
      }
    }
  }
  boost::json::array items;
  std::vector<std::string> order;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    items.push_back(device_session_view(ctx, listed[i], i == 0));
    order.push_back(listed[i].organisation.id);
  }
  if (order != device.organisation_list) cookies.push_back(order_cookie(secure, order));
  Response response = no_store_json(200, json::write(boost::json::object{{"items", std::move(items)}}));
  for (auto& c : cookies) response.headers.add("set-cookie", std::move(c));
  return response;
}

Result<Response, ApiError> activate_device_session(const Ctx& context, const AppState&, Request& request) {
  const IdentityContext& ctx = *context;
  const std::string organisation_id(request.path_param("organisation_id").value_or(""));
  const bool secure = ctx.settings.secure_cookies;
  const SessionCookies device = read_session_cookies(request.headers, secure);
  auto held = std::find_if(device.per_organisation.begin(), device.per_organisation.end(),
                           [&](const auto& p) { return p.first == organisation_id; });
  if (held == device.per_organisation.end()) return sign_in_refusal(request, identity::Refusal::kSessionNotFound);
  auto caller = identity::session_from_token(ctx, held->second);
  if (!caller) {
    if (is_failure(caller.error())) return sign_in_refusal(request, caller.error());
    Response response = sign_in_refusal(request, identity::Refusal::kUnauthenticated);
    response.headers.add("set-cookie", clear_cookie_value(secure, organisation_session_cookie_name(secure, organisation_id)));
    return response;
  }
  std::vector<std::string> order{organisation_id};
  for (const auto& org : device.organisation_list) {
    if (org == organisation_id) continue;
    if (std::any_of(device.per_organisation.begin(), device.per_organisation.end(),
                    [&](const auto& p) { return p.first == org; })) {
      order.push_back(org);
    }
  }
  Response response = no_store_json(200, json::write(device_session_view(ctx, *caller, true)));
  response.headers.add("set-cookie", order_cookie(secure, order));
  return response;
}

}  // namespace

std::vector<RouteGroup> device_session_routes(Ctx ctx) {
  return {
      auth_route("GET", "/v1/auth/sessions", "listDeviceSessions")
          .summary("The organisations signed in on this device, for the organisation switcher. Each has its own\n"
                   "session; the server never links them.")
          .responses({standard_503(),
                      json_answer(200, "The organisations signed in on this device. Cookies of ended sessions are "
                                       "cleared; a legacy `__Host-ruk_session` moves to its organisation's cookie",
                                  "DeviceSessionList"),
                      error_answer(503, "`identity_unavailable`"), standard_500()})
          .handled_by(sign_in_handler(ctx, list_device_sessions)),
      auth_route("POST", "/v1/auth/sessions/{organisation_id}/activate", "activateDeviceSession")
          .summary("Switches the device to another organisation it is signed into.")
          .responses({standard_503(),
                      json_answer(200, "The organisation is now the active one (`__Host-ruk_org`)", "DeviceSession"),
                      error_answer(401, "`unauthenticated`: its session has ended (its cookie is cleared)"),
                      error_answer(403, "`invalid_origin`"),
                      error_answer(404, "`not_found`: this device has no session for the organisation"),
                      error_answer(503, "`identity_unavailable`"), standard_500()})
          .handled_by(sign_in_handler(ctx, activate_device_session)),
  };
}

}  // namespace ruk::api::auth
