// A password-reset e-mail to oneself: POST /v1/me/password-reset.
#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/auth/auth_errors.hpp"
#include "ruk/api/http/auth/step_up_guard.hpp"
#include "ruk/api/http/people/people_call.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/core/identity/email_links.hpp"

namespace ruk::api::people {

Result<Response, ApiError> request_own_password_reset(const PeopleSettings& settings, const AppState& state,
                                                      Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  RUK_CHECK(auth::require_step_up(state, principal));
  RUK_CHECK(auth::api_result(identity::send_password_reset_link(*settings.identity, principal.organisation,
                                                                principal.user, principal.user.id)));
  return Response::empty(202);
}

}  // namespace ruk::api::people
