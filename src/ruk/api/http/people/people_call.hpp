// What the handlers of this area share: their binding to the area's settings and the caller's
// opening. Internal to the area; stateless.
#pragma once

#include <memory>

#include "ruk/api/http/people/people_routes.hpp"
#include "ruk/api/http/principal.hpp"

namespace ruk::api::people {

using PeopleHandler = Result<Response, ApiError> (*)(const PeopleSettings&, const AppState&, Request&);

[[nodiscard]] inline Handler people_handler(const std::shared_ptr<const PeopleSettings>& settings,
                                            PeopleHandler handler) {
  return [settings, handler](const AppState& state, Request& request) { return handler(*settings, state, request); };
}

[[nodiscard]] Result<Response, ApiError> get_me(const PeopleSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> update_me(const PeopleSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> set_my_avatar(const PeopleSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> remove_my_avatar(const PeopleSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> list_users(const PeopleSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> create_user(const PeopleSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> get_my_mfa(const PeopleSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> start_totp_registration(const PeopleSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> verify_totp_registration(const PeopleSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> remove_totp(const PeopleSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> start_passkey_registration(const PeopleSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> finish_passkey_registration(const PeopleSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> remove_passkey(const PeopleSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> request_own_password_reset(const PeopleSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> get_user(const PeopleSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> update_user(const PeopleSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> deactivate_user(const PeopleSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> resend_invite(const PeopleSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> revoke_invite(const PeopleSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> send_password_reset(const PeopleSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> reset_user_second_factors(const PeopleSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> set_my_presence(const PeopleSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> list_space_presence(const PeopleSettings&, const AppState&, Request&);

}  // namespace ruk::api::people
