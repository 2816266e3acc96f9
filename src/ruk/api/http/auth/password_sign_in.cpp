// Password sign-in: POST /v1/auth/login/password.
#include "ruk/api/http/auth/auth_bodies.hpp"
#include "ruk/api/http/auth/route_parts.hpp"
#include "ruk/core/identity/password_sign_in.hpp"

namespace ruk::api::auth {
namespace {

Result<Response, ApiError> login_with_password(const Ctx& ctx, const AppState&, Request& request) {
  auto call = RUK_TRY(open_sign_in<PasswordLogin>(*ctx, request));
  // Refused credentials are answered no sooner than the configured time, whatever caused them, so
  // that an unknown address cannot be told from a wrong password by the answer's speed. The answer
  // is held back (a timer delivers it); no thread waits here.
  const auto deadline = std::chrono::steady_clock::now() + ctx->settings.min_refusal_time;
  const PasswordLogin& body = call.body;
  auto outcome = identity::password_sign_in(
      *ctx, call.client, {body.organisation_slug, body.email, body.return_to, body.code_challenge}, body.password);
  if (!outcome) {
    Response refused = sign_in_refusal(request, outcome.error());
    if (identity::is_refused_credential(outcome.error())) refused.not_before = deadline;
    return refused;
  }
  return login_outcome_answer(*ctx, request.headers, *outcome);
}

}  // namespace

std::vector<RouteGroup> password_sign_in_routes(Ctx ctx) {
  return {auth_route("POST", "/v1/auth/login/password", "loginWithPassword")
              .open()
              .summary("Signs in with email and password on the organisation's login page.")
              .json_body("PasswordLogin")
              .responses({standard_503(),
                          json_answer(200,
                                      "Signed in (the session cookie is set, or for a native app's sign-in `code` "
                                      "answered) or the next step: `mfa_required` / `mfa_setup_required` (the sign-in "
                                      "continues with the flow cookie, or the app's `flow_token`)",
                                      "LoginProgress"),
                          error_answer(401, "`invalid_credentials`, for unknown emails and wrong passwords alike"),
                          error_answer(403, "`method_disabled` (password sign-in is off or SSO is enforced), or the "
                                            "organisation's policy refused the session (`sso_enforced`, `no_credential`)"),
                          error_answer(422, "`invalid_body`"), error_answer(429, "`rate_limited`"),
                          error_answer(503, "`identity_unavailable`"), standard_500()})
              .handled_by(sign_in_handler(ctx, login_with_password))};
}

}  // namespace ruk::api::auth
