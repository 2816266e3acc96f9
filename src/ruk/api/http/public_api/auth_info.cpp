// How this installation signs people in: GET /v1/auth/info.
#include "ruk/api/http/public_api/public_handlers.hpp"
#include "ruk/core/identity/me_view.hpp"

namespace ruk::api::public_api {

Result<Response, ApiError> get_auth_info(const PublicSettings& settings, const AppState&, Request&) {
  return json_answer_of(200, identity::auth_view(*settings.identity));
}

}  // namespace ruk::api::public_api
