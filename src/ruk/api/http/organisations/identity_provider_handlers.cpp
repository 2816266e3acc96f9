// An organisation's own identity providers: POST /login-config/identity-providers, PUT and DELETE
// /{idp_id}, and the SAML service-provider metadata of one.
#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/auth/auth_errors.hpp"
#include "ruk/api/http/guards.hpp"
#include "ruk/api/http/handler_builders.hpp"
#include "ruk/api/http/organisations/organisation_bodies.hpp"
#include "ruk/api/http/organisations/organisation_handlers.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/spaces/space_calls.hpp"
#include "ruk/core/domain/identity_providers.hpp"
#include "ruk/core/domain/organisations.hpp"
#include "ruk/core/identity/identity_provider.hpp"

namespace ruk::api::organisations {

using spaces::answer_of;
using spaces::caller_of;
using spaces::json_of;

namespace {

std::string param(const Request& request, std::string_view name) {
  return std::string(request.path_param(name).value_or(""));
}

Result<Response, ApiError> save(const OrganisationsSettings& settings, const AppState& state, Request& request,
                                std::optional<std::string> idp_id) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  auto body = RUK_TRY(json_body<IdentityProviderBody>(request));
  const std::string organisation_id = param(request, "organisation_id");
  auto saved = RUK_TRY(answer_of(domain::save_identity_provider(*settings.services, caller_of(state, principal),
                                                                organisation_id, idp_id, body.input)));
  return json_of(idp_id ? 200 : 201, identity_provider_info(organisation_id, saved));
}

}  // namespace

Result<Response, ApiError> create_identity_provider(const OrganisationsSettings& settings, const AppState& state,
                                                    Request& request) {
  return save(settings, state, request, std::nullopt);
}

Result<Response, ApiError> update_identity_provider(const OrganisationsSettings& settings, const AppState& state,
                                                    Request& request) {
  return save(settings, state, request, param(request, "idp_id"));
}

Result<Response, ApiError> delete_identity_provider(const OrganisationsSettings& settings, const AppState& state,
                                                    Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  RUK_CHECK(answer_of(domain::remove_identity_provider(*settings.services, caller_of(state, principal),
                                                       param(request, "organisation_id"), param(request, "idp_id"))));
  return Response::empty(204);
}

Result<Response, ApiError> get_saml_sp_metadata(const OrganisationsSettings& settings, const AppState& state,
                                                Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  const std::string organisation_id = param(request, "organisation_id");
  const std::string idp_id = param(request, "idp_id");
  RUK_CHECK(require_organisation_admin(principal, organisation_id));
  RUK_CHECK(answer_of(domain::require_org_idps_capability(*settings.services)));
  auto organisation = RUK_TRY(answer_of(domain::require_organisation(*settings.services, organisation_id)));
  const store::IdpRecord* saml = nullptr;
  for (const auto& idp : organisation.login_config.identity_providers) {
    if (idp.id == idp_id && idp.kind == store::IdpKind::kSaml) saml = &idp;
  }
  if (saml == nullptr) return fail(not_found_error("SAML identity provider"));
  auto metadata = settings.services->identity->saml_metadata(saml->issuer_idp_id);
  if (!metadata) return fail(auth::identity_error_to_api_error(metadata.error()));
  Response response = Response::empty(200);
  response.headers.set("content-type", "application/samlmetadata+xml");
  response.headers.set("content-disposition", "attachment; filename=\"ruk-sp-" + idp_id + ".xml\"");
  response.body = Body(std::move(*metadata));
  return response;
}

}  // namespace ruk::api::organisations
