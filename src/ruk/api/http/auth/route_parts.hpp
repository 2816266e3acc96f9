// The routes of each part of the sign-in API, assembled by auth_routes. Internal to the module.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ruk/api/http/route.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/identity/login_completion.hpp"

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

// The answer of a sign-in step that ends in login completion.
[[nodiscard]] Response sign_in_step_answer(const identity::IdentityContext& ctx, const Request& request,
                                           const Result<identity::LoginOutcome, ApiError>& result);

[[nodiscard]] inline RouteMeta auth_meta(std::string method, std::string path, std::string operation_id,
                                         std::string summary, std::vector<std::uint16_t> errors) {
  return RouteMeta{std::move(method), std::move(path), std::move(operation_id), std::move(summary), {"auth"},
                   std::move(errors), std::nullopt};
}

}  // namespace ruk::api::auth
