// The desktop app's hand-over: POST /v1/auth/native/grants and POST /v1/auth/native/token.
#include <boost/json.hpp>

#include "ruk/api/http/auth/auth_bodies.hpp"
#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/identity/native_grants.hpp"

namespace ruk::api::auth {
namespace {

Result<Response, ApiError> create_native_grant(const Ctx& ctx, const AppState& state, Request& request) {
  // This answer carries the code only: its errors go without cache-control.
  constexpr bool kCacheable = false;
  auto principal = principal_from_request(request, state);
  if (!principal) return sign_in_error(request, principal.error(), kCacheable);
  auto call = json_body<NativeGrantRequest>(request);
  if (!call) return sign_in_error(request, call.error(), kCacheable);
  auto code = identity::grant_session_to_app(*ctx, principal->session, call->code_challenge);
  if (!code) return sign_in_refusal(request, code.error(), kCacheable);
  Response response = Response::json(201, json::write(boost::json::object{{"code", *code}}));
  for (auto& c : signout_cookies(*ctx, request.headers)) response.headers.add("set-cookie", std::move(c));
  response.headers.add("cache-control", "no-store");
  return response;
}

Result<Response, ApiError> redeem_native_grant(const Ctx& ctx, const AppState&, Request& request) {
  auto call = json_body<NativeTokenRequest>(request);
  if (!call) return sign_in_error(request, call.error());
  auto token = identity::redeem_native_grant(*ctx, call->code, call->code_verifier);
  if (!token) return sign_in_refusal(request, token.error());
  boost::json::object o;
  o["access_token"] = token->access_token;
  o["expires_in"] = token->expires_in;
  o["organisation_id"] = token->organisation_id;
  return no_store_json(200, json::write(o));
}

}  // namespace

std::vector<RouteGroup> native_sign_in_routes(Ctx ctx) {
  return {
      auth_route("POST", "/v1/auth/native/grants", "createNativeGrant")
          .summary("Hands the browser's session to a native app (RFC 8252 with PKCE). Called by\n"
                   "`/native/sign-in`, which the app opens in the system browser.")
          .json_body("NativeGrantRequest")
          .responses({standard_503(),
                      json_answer(201, "The selected organisation's session (`Ruk-Organisation`, else the active one) is "
                                       "reserved for the app and its cookie cleared; pass `code` to the app's redirect URI",
                                  "NativeGrant"),
                      standard_401(),
                      error_answer(403, "`session_required`: only a browser session can be handed over; "
                                        "`invalid_origin`, `insufficient_scope`"),
                      error_answer(422, "`validation_failed`: not an S256 challenge; `invalid_body`"), standard_500()})
          .handled_by(sign_in_handler(ctx, create_native_grant)),
      auth_route("POST", "/v1/auth/native/token", "redeemNativeGrant")
          .open()
          .summary("Redeems a native grant code with the PKCE verifier for the app's session token.")
          .json_body("NativeTokenRequest")
          .responses({standard_503(), json_answer(200, "The session, now the app's", "NativeToken"),
                      error_answer(400, "`invalid_grant`: unknown, used or expired code, or the verifier doesn't match"),
                      error_answer(422, "`invalid_body`"), standard_500()})
          .handled_by(sign_in_handler(ctx, redeem_native_grant)),
  };
}

}  // namespace ruk::api::auth
