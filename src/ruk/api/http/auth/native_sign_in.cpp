// The desktop app's hand-over: POST /v1/auth/native/grants and POST /v1/auth/native/token.
#include <boost/json.hpp>

#include "ruk/api/http/auth/auth_bodies.hpp"
#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/api/http/auth/sign_in_answers.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/identity/native_grants.hpp"
#include "ruk/core/identity/pkce.hpp"

namespace ruk::api::auth {

std::vector<Route> native_sign_in_routes(Ctx ctx) {
  return {
      Route{auth_meta("POST", "/v1/auth/native/grants", "createNativeGrant",
                      "Hands the browser's session to the desktop app through a one-time code.",
                      {401, 403, 422, 503}),
            [ctx](const AppState& state, Request& request) -> Result<Response, ApiError> {
              auto answer = [&]() -> Result<Response, ApiError> {
                auto principal = RUK_TRY(principal_from_request(request, state));
                auto body = RUK_TRY(json_body<NativeGrantRequest>(request));
                if (!principal.session) {
                  return fail(new_api_error(403, "session_required", "only a browser session can be handed to the app"));
                }
                if (!identity::is_s256_challenge(body.code_challenge)) {
                  return fail(new_api_error(422, "validation_failed",
                                            "code_challenge must be an S256 challenge (43 base64url characters)"));
                }
                auto code = RUK_TRY(identity::create_native_grant(*ctx, principal.session->token_hash, body.code_challenge));
                Response response = Response::json(201, json::write(boost::json::object{{"code", code}}));
                for (auto& c : signout_cookies(*ctx, request.headers)) response.headers.add("set-cookie", std::move(c));
                response.headers.add("cache-control", "no-store");
                return response;
              }();
              if (!answer) return sign_in_error(answer.error(), {401, 403, 422, 503}, /*no_store=*/false);
              return answer;
            }},
      Route{auth_meta("POST", "/v1/auth/native/token", "redeemNativeGrant",
                      "Redeems a one-time sign-in code with its PKCE verifier for the app's session token.",
                      {400, 422, 503}),
            [ctx](const AppState&, Request& request) -> Result<Response, ApiError> {
              auto answer = [&]() -> Result<Response, ApiError> {
                auto body = RUK_TRY(json_body<NativeTokenRequest>(request));
                auto token = RUK_TRY(identity::redeem_native_grant(*ctx, body.code, body.code_verifier));
                boost::json::object o;
                o["access_token"] = token.access_token;
                o["expires_in"] = token.expires_in;
                o["organisation_id"] = token.organisation_id;
                return no_store_json(200, json::write(o));
              }();
              if (!answer) return sign_in_error(answer.error(), {400, 422, 503});
              return answer;
            }},
  };
}

}  // namespace ruk::api::auth
