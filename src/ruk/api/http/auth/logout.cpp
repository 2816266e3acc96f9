// Logout: POST /v1/auth/logout ends one session of the device and answers the issuer's
// end-session address.
#include <boost/json.hpp>

#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/api/http/cookies.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/identity/sign_out.hpp"

namespace ruk::api::auth {
namespace {

Result<Response, ApiError> logout(const Ctx& ctx, const AppState&, Request& request) {
  const bool secure = ctx->settings.secure_cookies;
  const bool bearer = bearer_token_from_headers(request.headers).has_value();
  std::optional<std::string> token;
  std::optional<ChosenSessionCookie> chosen;
  if (bearer) {
    token = session_token_from_request(request.headers, secure);
  } else {
    chosen = session_cookie_token(request.headers, secure);
    if (auto named = organisation_header_value(request.headers)) {
      // A device names the organisation to leave: only that organisation's cookie ends.
      if (!chosen || chosen->organisation_id != named) return no_store_json(200, "{}");
    }
    if (chosen) token = chosen->token;
  }
  boost::json::object body;
  if (token) {
    auto signed_out = identity::sign_out(*ctx, *token);
    if (!signed_out) return sign_in_refusal(request, signed_out.error());
    if (signed_out->logout_url) body["logout_url"] = *signed_out->logout_url;
  }
  Response response = no_store_json(200, json::write(body));
  if (chosen) {
    for (auto& c : signout_cookies(*ctx, request.headers)) response.headers.add("set-cookie", std::move(c));
  }
  return response;
}

}  // namespace

std::vector<RouteGroup> logout_routes(Ctx ctx) {
  return {auth_route("POST", "/v1/auth/logout", "logout")
              .summary("Ends the selected organisation's Ruk session, the browser's or the native app's (and returns\n"
                       "the issuer's logout URL). The device's other organisations stay signed in.")
              .responses({standard_503(),
                          json_answer(200, "Signed out of Ruk; navigate to `logout_url` to end the issuer's session too",
                                      "LogoutResult"),
                          standard_500()})
              .handled_by(sign_in_handler(ctx, logout))};
}

}  // namespace ruk::api::auth
