// The handlers of the organisation routes, bound by organisations_routes.cpp. Internal to the area.
#pragma once

#include <memory>

#include "ruk/api/http/organisations/organisations_routes.hpp"

namespace ruk::api::organisations {

using OrganisationsHandler = Result<Response, ApiError> (*)(const OrganisationsSettings&, const AppState&, Request&);

[[nodiscard]] inline Handler organisations_handler(const std::shared_ptr<const OrganisationsSettings>& settings,
                                                   OrganisationsHandler handler) {
  return [settings, handler](const AppState& state, Request& request) { return handler(*settings, state, request); };
}

[[nodiscard]] Result<Response, ApiError> list_organisations(const OrganisationsSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> create_organisation(const OrganisationsSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> get_organisation(const OrganisationsSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> update_organisation(const OrganisationsSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> get_login_config(const OrganisationsSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> update_login_config(const OrganisationsSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> require_mfa(const OrganisationsSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> set_organisation_logo(const OrganisationsSettings&, const AppState&, Request&);
[[nodiscard]] Result<Response, ApiError> remove_organisation_logo(const OrganisationsSettings&, const AppState&,
                                                                  Request&);
[[nodiscard]] Result<Response, ApiError> create_identity_provider(const OrganisationsSettings&, const AppState&,
                                                                  Request&);
[[nodiscard]] Result<Response, ApiError> update_identity_provider(const OrganisationsSettings&, const AppState&,
                                                                  Request&);
[[nodiscard]] Result<Response, ApiError> delete_identity_provider(const OrganisationsSettings&, const AppState&,
                                                                  Request&);
[[nodiscard]] Result<Response, ApiError> get_saml_sp_metadata(const OrganisationsSettings&, const AppState&, Request&);

}  // namespace ruk::api::organisations
