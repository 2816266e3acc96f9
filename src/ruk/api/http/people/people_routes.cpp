#include "ruk/api/http/people/people_routes.hpp"

#include "ruk/api/http/people/people_call.hpp"
#include "ruk/api/openapi/responses.hpp"

namespace ruk::api::people {

namespace {

using openapi::bare_answer;
using openapi::error_answer;
using openapi::json_answer;
using openapi::standard_401;
using openapi::standard_500;
using openapi::standard_503;

RouteDeclaration account_route(std::string method, std::string path, std::string operation_id) {
  auto declaration = declare(std::move(method), std::move(path));
  declaration.id(std::move(operation_id)).tag("auth");
  return declaration;
}

openapi::ResponseEntry enrolment_step_up() {
  return error_answer(403, "`step_up_required` (`details.methods`): a person who can already confirm it's them does "
                           "so first; `session_required`, `insufficient_scope`");
}

}  // namespace

std::vector<RouteGroup> own_account_routes(std::shared_ptr<const PeopleSettings> settings) {
  auto bound = [&settings](PeopleHandler handler) { return people_handler(settings, handler); };
  return {
      account_route("GET", "/v1/me/mfa", "getMyMfa")
          .summary("The signed-in person's TOTP and passkeys.")
          .responses({standard_503(), json_answer(200, "The person's second factors", "MfaStatus"), standard_401(),
                      error_answer(403, "`insufficient_scope`"),
                      error_answer(422, "`unsupported`: the identity provider manages MFA itself"),
                      error_answer(503, "`identity_unavailable`"), standard_500()})
          .handled_by(bound(get_my_mfa)),
      RouteGroup({
          account_route("POST", "/v1/me/mfa/totp", "startTotpRegistration")
              .summary("Starts enrolling an authenticator app (TOTP).")
              .responses({standard_503(),
                          json_answer(200, "The secret to enrol; confirm it with `verifyTotpRegistration`", "TotpSetup"),
                          standard_401(), enrolment_step_up(), error_answer(422, "`unsupported`"),
                          error_answer(503, "`identity_unavailable`"), standard_500()})
              .handled_by(bound(start_totp_registration)),
          account_route("DELETE", "/v1/me/mfa/totp", "removeTotp")
              .summary("Removes the authenticator app.")
              .responses(openapi::second_factor_removal_responses())
              .handled_by(bound(remove_totp)),
      }),
      account_route("POST", "/v1/me/mfa/totp/verify", "verifyTotpRegistration")
          .summary("Confirms TOTP enrolment with a current code.")
          .json_body("CodeInput")
          .responses(openapi::second_factor_enrolment_responses())
          .handled_by(bound(verify_totp_registration)),
      account_route("POST", "/v1/me/mfa/passkeys/options", "startPasskeyRegistration")
          .summary("Starts registering a passkey.")
          .responses({standard_503(),
                      json_answer(200, "The WebAuthn registration options for the app's host, asking for a "
                                       "discoverable credential",
                                  "PasskeyRegistrationOptions"),
                      standard_401(), enrolment_step_up(), error_answer(422, "`unsupported`"),
                      error_answer(503, "`identity_unavailable`"), standard_500()})
          .handled_by(bound(start_passkey_registration)),
      account_route("POST", "/v1/me/mfa/passkeys", "finishPasskeyRegistration")
          .summary("Finishes registering a passkey.")
          .json_body("PasskeyRegistration")
          .responses(openapi::second_factor_enrolment_responses())
          .handled_by(bound(finish_passkey_registration)),
      account_route("DELETE", "/v1/me/mfa/passkeys/{passkey_id}", "removePasskey")
          .summary("Removes a passkey.")
          .responses(openapi::second_factor_removal_responses())
          .handled_by(bound(remove_passkey)),
      account_route("POST", "/v1/me/password-reset", "requestOwnPasswordReset")
          .summary("Emails the signed-in person a link to choose a new password.")
          .responses({standard_503(), bare_answer(202, "A reset link is on its way to the signed-in person"),
                      standard_401(),
                      error_answer(403, "`step_up_required` (`details.methods`): confirm it's you first "
                                        "(`/v1/auth/step-up/*`); `insufficient_scope`; `method_disabled` (password "
                                        "sign-in is off or SSO is enforced)"),
                      error_answer(422, "`unsupported`"), error_answer(503, "`email_unavailable` or `identity_unavailable`"),
                      standard_500()})
          .handled_by(bound(request_own_password_reset)),
  };
}

}  // namespace ruk::api::people
