// A forgotten password: POST /v1/auth/password-reset and /v1/auth/password-reset/complete.
#include "ruk/api/http/auth/auth_bodies.hpp"
#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/core/identity/password_reset.hpp"

namespace ruk::api::auth {
namespace {

// Neither answer carries sign-in state: they go without cache-control.
constexpr bool kCacheable = false;

Result<Response, ApiError> request_password_reset(const Ctx& ctx, const AppState&, Request& request) {
  auto call = RUK_TRY(open_sign_in<PasswordResetRequest>(*ctx, request));
  auto requested =
      identity::request_password_reset(ctx, call.client, call.body.organisation_slug, call.body.email);
  if (!requested) return sign_in_refusal(request, requested.error(), kCacheable);
  return Response::empty(202);
}

Result<Response, ApiError> complete_password_reset(const Ctx& ctx, const AppState&, Request& request) {
  auto call = RUK_TRY(open_sign_in<PasswordResetCompletion>(*ctx, request));
  const PasswordResetCompletion& body = call.body;
  auto completed = identity::complete_password_reset(
      *ctx, call.client, {body.organisation_slug, body.user_id, body.code, body.new_password});
  if (!completed) return sign_in_refusal(request, completed.error(), kCacheable);
  return Response::empty(204);
}

}  // namespace

std::vector<Route> password_reset_routes(Ctx ctx) {
  return {
      auth_route(ctx, "POST", "/v1/auth/password-reset", "requestPasswordReset",
                 "Emails a password-reset link when the address belongs to someone.", {422, 429, 503},
                 request_password_reset),
      auth_route(ctx, "POST", "/v1/auth/password-reset/complete", "completePasswordReset",
                 "Sets a new password with the code from the reset email.", {401, 403, 422, 429, 503},
                 complete_password_reset),
  };
}

}  // namespace ruk::api::auth
