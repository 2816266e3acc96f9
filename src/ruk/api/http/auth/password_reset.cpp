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

std::vector<RouteGroup> password_reset_routes(Ctx ctx) {
  return {
      auth_route("POST", "/v1/auth/password-reset", "requestPasswordReset")
          .open()
          .summary("\"Forgot password?\" on the login page.")
          .json_body("PasswordResetRequest")
          .responses({standard_503(),
                      bare_answer(202, "A reset link is on its way if the address belongs to someone; the same answer "
                                       "otherwise, and where the organisation doesn't allow passwords"),
                      error_answer(422, "`unsupported` (an external issuer manages passwords) or `invalid_body`"),
                      error_answer(429, "`rate_limited`"), error_answer(503, "`email_unavailable` or `identity_unavailable`"),
                      standard_500()})
          .handled_by(sign_in_handler(ctx, request_password_reset)),
      auth_route("POST", "/v1/auth/password-reset/complete", "completePasswordReset")
          .open()
          .summary("Sets a new password with the code from the reset email.")
          .json_body("PasswordResetCompletion")
          .responses({standard_503(), bare_answer(204, "The password is changed and the person's sessions ended"),
                      error_answer(401, "`link_invalid`"),
                      error_answer(403, "`method_disabled` (password sign-in is off or SSO is enforced): no password is "
                                        "set and sessions are left alone"),
                      error_answer(422, "`validation_failed` with reason `password_too_short`, `password_too_long` or "
                                        "`password_policy`, or `invalid_body`"),
                      error_answer(429, "`rate_limited`"), error_answer(503, "`identity_unavailable`"), standard_500()})
          .handled_by(sign_in_handler(ctx, complete_password_reset)),
  };
}

}  // namespace ruk::api::auth
