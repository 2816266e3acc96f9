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
#include "ruk/core/identity/identity_context.hpp"

namespace ruk::api::auth {

using Ctx = std::shared_ptr<const identity::IdentityContext>;

[[nodiscard]] std::vector<Route> device_session_routes(Ctx ctx);
[[nodiscard]] std::vector<Route> native_sign_in_routes(Ctx ctx);
[[nodiscard]] std::vector<Route> password_sign_in_routes(Ctx ctx);
[[nodiscard]] std::vector<Route> step_up_routes(Ctx ctx);
[[nodiscard]] std::vector<Route> logout_routes(Ctx ctx);
[[nodiscard]] std::vector<Route> passkey_sign_in_routes(Ctx ctx);
[[nodiscard]] std::vector<Route> second_factor_routes(Ctx ctx);
[[nodiscard]] std::vector<Route> password_reset_routes(Ctx ctx);
[[nodiscard]] std::vector<Route> invitation_routes(Ctx ctx);
[[nodiscard]] std::vector<Route> magic_link_routes(Ctx ctx);
[[nodiscard]] std::vector<Route> external_sign_in_routes(Ctx ctx);
[[nodiscard]] std::vector<Route> organisation_sso_routes(Ctx ctx);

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

[[nodiscard]] inline Route auth_route(const Ctx& ctx, std::string method, std::string path, std::string operation_id,
                                      std::string summary, std::vector<std::uint16_t> errors, SignInHandler handler) {
  return Route{RouteMeta{std::move(method), std::move(path), std::move(operation_id), std::move(summary), {"auth"},
                         std::move(errors), std::nullopt},
               [ctx, handler](const AppState& state, Request& request) { return handler(ctx, state, request); }};
}

}  // namespace ruk::api::auth
