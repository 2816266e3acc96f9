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

std::vector<Route> native_sign_in_routes(Ctx ctx) {
  return {
      auth_route(ctx, "POST", "/v1/auth/native/grants", "createNativeGrant",
                 "Hands the browser's session to the desktop app through a one-time code.", {401, 403, 422, 503},
                 create_native_grant),
      auth_route(ctx, "POST", "/v1/auth/native/token", "redeemNativeGrant",
                 "Redeems a one-time sign-in code with its PKCE verifier for the app's session token.",
                 {400, 422, 503}, redeem_native_grant),
  };
}

}  // namespace ruk::api::auth
