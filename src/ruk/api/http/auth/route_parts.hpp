// The routes of each part of the sign-in API, assembled by auth_routes, and the opening every
// sign-in handler shares. Internal to the module.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "ruk/api/http/auth/login_cookie.hpp"
#include "ruk/api/http/auth/sign_in_answers.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/api/http/route.hpp"
#include "ruk/api/openapi/responses.hpp"
#include "ruk/core/identity/identity_context.hpp"

namespace ruk::api::auth {

using Ctx = std::shared_ptr<const identity::IdentityContext>;

// The routes of each part, one group per path, in the order the API lists them.
[[nodiscard]] std::vector<RouteGroup> device_session_routes(Ctx ctx);
[[nodiscard]] std::vector<RouteGroup> native_sign_in_routes(Ctx ctx);
[[nodiscard]] std::vector<RouteGroup> password_sign_in_routes(Ctx ctx);
[[nodiscard]] std::vector<RouteGroup> step_up_routes(Ctx ctx);
[[nodiscard]] std::vector<RouteGroup> logout_routes(Ctx ctx);
[[nodiscard]] std::vector<RouteGroup> passkey_sign_in_routes(Ctx ctx);
[[nodiscard]] std::vector<RouteGroup> second_factor_routes(Ctx ctx);
[[nodiscard]] std::vector<RouteGroup> password_reset_routes(Ctx ctx);
[[nodiscard]] std::vector<RouteGroup> invitation_routes(Ctx ctx);
[[nodiscard]] std::vector<RouteGroup> magic_link_routes(Ctx ctx);
[[nodiscard]] std::vector<RouteGroup> external_sign_in_routes(Ctx ctx);
[[nodiscard]] std::vector<RouteGroup> organisation_sso_routes(Ctx ctx);

struct NoBody {};

// What every sign-in handler starts from: the request body (one that cannot be read is answered
// at once, as by any route), the client's address for the attempt limits and the flow token of
// a sign-in in progress.
template <class Body>
struct SignInCall {
  Body body;
  std::string client;
  std::optional<std::string> flow_token;
};

template <class Body = NoBody>
[[nodiscard]] Result<SignInCall<Body>, ApiError> open_sign_in(const identity::IdentityContext& ctx, Request& request) {
  SignInCall<Body> call{Body{}, client_address(ctx, request),
                        login_flow_token(request.headers, ctx.settings.secure_cookies)};
  if constexpr (!std::is_same_v<Body, NoBody>) call.body = RUK_TRY(json_body<Body>(request));
  return call;
}

using SignInHandler = Result<Response, ApiError> (*)(const Ctx&, const AppState&, Request&);

// A sign-in handler bound to the identity context.
[[nodiscard]] inline Handler sign_in_handler(const Ctx& ctx, SignInHandler handler) {
  return [ctx, handler](const AppState& state, Request& request) { return handler(ctx, state, request); };
}

// The declaration of a route of this area: tag "auth".
[[nodiscard]] inline RouteDeclaration auth_route(std::string method, std::string path, std::string operation_id) {
  auto declaration = declare(std::move(method), std::move(path));
  declaration.id(std::move(operation_id)).tag("auth");
  return declaration;
}

using openapi::bare_answer;
using openapi::error_answer;
using openapi::json_answer;
using openapi::standard_401;
using openapi::standard_500;
using openapi::standard_503;

}  // namespace ruk::api::auth
