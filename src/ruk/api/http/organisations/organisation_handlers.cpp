// Organisations and their sign-in policy: GET and POST /v1/organisations, GET and PATCH
// /{organisation_id}, the login configuration, requiring MFA, and the logo.
#include <boost/json/array.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/auth/auth_errors.hpp"
#include "ruk/api/http/auth/step_up_guard.hpp"
#include "ruk/api/http/guards.hpp"
#include "ruk/api/http/handler_builders.hpp"
#include "ruk/api/http/organisations/organisation_bodies.hpp"
#include "ruk/api/http/organisations/organisation_handlers.hpp"
#include "ruk/api/http/paging.hpp"
#include "ruk/api/http/query.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/router.hpp"
#include "ruk/api/http/spaces/space_calls.hpp"
#include "ruk/core/domain/images.hpp"
#include "ruk/core/domain/login_policy.hpp"
#include "ruk/core/domain/organisation_admin.hpp"
#include "ruk/core/domain/organisations.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/identity/identity_provider.hpp"

namespace ruk::api::organisations {

using spaces::answer_of;
using spaces::caller_of;
using spaces::json_of;
using spaces::organisation_json;

namespace {

constexpr std::size_t kImageBytesMax = 524'288;

std::string organisation_param(const Request& request) {
  return std::string(request.path_param("organisation_id").value_or(""));
}

Response organisation_answer(const OrganisationsSettings& settings, std::uint16_t status,
                             const store::OrganisationRecord& organisation) {
  return json_of(status, organisation_json(settings.services->settings, organisation));
}

Response login_config_answer(const store::OrganisationRecord& organisation) {
  // The Local organisation's provider, like every provider here, names no callback address.
  return json_of(200, login_config_view(organisation.id, organisation.login_config, std::nullopt));
}

ApiError unsupported_login_policy() {
  return auth::identity_error_to_api_error(identity::IdentityError::unsupported("organisation login policy"));
}

}  // namespace

Result<std::string, ApiError> read_image_body(Request& request) {
  auto bytes = request.body.read_all(kImageBytesMax);
  if (!bytes) {
    if (bytes.error().kind == BodyReadFailure::kTooLarge) {
      ApiError e = new_api_error(413, "image_too_large", "the image can be at most 512 KiB");
      e.details = boost::json::object{{"max_bytes", kImageBytesMax}};
      return fail(std::move(e));
    }
    return fail(new_api_error(400, "upload_incomplete", "the upload was interrupted, try again"));
  }
  return std::move(*bytes);
}

Result<store::ImageName, ApiError> store_uploaded_image(const OrganisationsSettings& settings,
                                                        const std::string& organisation_id, domain::AssetKind kind,
                                                        std::string bytes) {
  if (settings.identity->settings.mode == identity::AuthMode::kLocal) {
    ApiError e = new_api_error(422, "validation_failed", "this installation can't serve uploaded images by address");
    return fail(std::move(e));
  }
  if (!settings.images) return fail(internal_error("uploaded images have no store on this installation"));
  return settings.images(organisation_id, kind, std::move(bytes));
}

Result<Response, ApiError> list_organisations(const OrganisationsSettings& settings, const AppState& state,
                                              Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  static constexpr std::array<std::string_view, 2> kQuery{"cursor", "limit"};
  auto query = QueryReader::from_request(request, kQuery);
  auto cursor = RUK_TRY(query.optional_string("cursor"));
  auto limit = RUK_TRY(query.optional_u32("limit"));
  auto page = RUK_TRY(answer_of(domain::list_organisations(*settings.services, caller_of(state, principal),
                                                           spaces::page_reader(std::move(cursor), limit))));
  boost::json::array items;
  for (const auto& organisation : page.items) items.push_back(organisation_json(settings.services->settings, organisation));
  boost::json::object out;
  out["items"] = std::move(items);
  if (page.next_key) out["next_cursor"] = encode_page_cursor(*page.next_key);
  return json_of(200, out);
}

Result<Response, ApiError> create_organisation(const OrganisationsSettings& settings, const AppState& state,
                                               Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  auto body = RUK_TRY(json_body<CreateOrganisation>(request));
  auto created = RUK_TRY(answer_of(domain::create_organisation(
      *settings.services, caller_of(state, principal), settings.identity->settings.mode,
      domain::NewOrganisation{std::move(body.name), std::move(body.slug), std::move(body.issuer_org_id)})));
  return organisation_answer(settings, 201, created);
}

Result<Response, ApiError> get_organisation(const OrganisationsSettings& settings, const AppState& state,
                                            Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  auto organisation = RUK_TRY(answer_of(
      domain::get_organisation(*settings.services, caller_of(state, principal), organisation_param(request))));
  return organisation_answer(settings, 200, organisation);
}

Result<Response, ApiError> update_organisation(const OrganisationsSettings& settings, const AppState& state,
                                               Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  auto body = RUK_TRY(json_body<UpdateOrganisation>(request));
  domain::OrganisationChange change;
  change.name = std::move(body.name);
  change.brand_color = std::move(body.brand_color);
  change.default_locale = body.default_locale;
  change.members_create_workspaces = body.members_create_workspaces;
  change.app_approval = body.app_approval;
  auto organisation = RUK_TRY(answer_of(domain::update_organisation(*settings.services, caller_of(state, principal),
                                                                    organisation_param(request), change)));
  return organisation_answer(settings, 200, organisation);
}

Result<Response, ApiError> get_login_config(const OrganisationsSettings& settings, const AppState& state,
                                            Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  const std::string organisation_id = organisation_param(request);
  RUK_CHECK(require_organisation_admin(principal, organisation_id));
  auto organisation = RUK_TRY(answer_of(domain::require_organisation(*settings.services, organisation_id)));
  return login_config_answer(organisation);
}

Result<Response, ApiError> update_login_config(const OrganisationsSettings& settings, const AppState& state,
                                               Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  auto body = RUK_TRY(json_body<UpdateLoginConfig>(request));
  const std::string organisation_id = organisation_param(request);
  RUK_CHECK(require_organisation_admin(principal, organisation_id));
  RUK_CHECK(auth::require_step_up(state, principal));
  if (body.session_ttl_minutes < 5 || body.session_ttl_minutes > 43'200) {
    return fail(out_of_range_error("session_ttl_minutes", 5, 43'200));
  }
  // Without an issuer that keeps organisation policies, only the plain policy can hold.
  if (!settings.services->capabilities().org_login_policy &&
      (!body.password_enabled || body.mfa_required || body.sso_enforced)) {
    return fail(unsupported_login_policy());
  }
  auto domains = RUK_TRY(answer_of(domain::normalise_allowed_domains(body.allowed_domains.value_or(
      std::vector<std::string>{}))));
  if (!body.password_enabled && !body.magic_link_enabled && !body.passkey_enabled && !body.sso_enforced) {
    return fail(validation_error("password_enabled", "no_sign_in_method",
                                 "enable at least one sign-in method, or enforce SSO"));
  }
  domain::UpdateLoginConfig input;
  input.password_enabled = body.password_enabled;
  input.magic_link_enabled = body.magic_link_enabled;
  input.passkey_enabled = body.passkey_enabled;
  input.mfa_required = body.mfa_required;
  input.sso_enforced = body.sso_enforced;
  input.jit_provisioning = body.jit_provisioning.value_or(false);
  input.session_ttl_minutes = body.session_ttl_minutes;
  input.allowed_domains = std::move(domains);
  auto organisation = RUK_TRY(answer_of(
      domain::update_login_config(*settings.services, caller_of(state, principal), organisation_id, input)));
  return login_config_answer(organisation);
}

Result<Response, ApiError> require_mfa(const OrganisationsSettings& settings, const AppState& state, Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  const std::string organisation_id = organisation_param(request);
  RUK_CHECK(require_organisation_admin(principal, organisation_id));
  RUK_CHECK(auth::require_step_up(state, principal));
  if (!settings.services->capabilities().org_login_policy) return fail(unsupported_login_policy());
  auto organisation = RUK_TRY(
      answer_of(domain::require_mfa(*settings.services, caller_of(state, principal), organisation_id)));
  return login_config_answer(organisation);
}

Result<Response, ApiError> set_organisation_logo(const OrganisationsSettings& settings, const AppState& state,
                                                 Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  const std::string organisation_id = organisation_param(request);
  // The body is read before anyone's rights are looked at.
  std::string bytes = RUK_TRY(read_image_body(request));
  RUK_CHECK(require_organisation_admin(principal, organisation_id));
  auto image = RUK_TRY(store_uploaded_image(settings, organisation_id, domain::AssetKind::kLogos, std::move(bytes)));
  auto organisation = RUK_TRY(answer_of(domain::require_organisation(*settings.services, organisation_id)));
  if (organisation.logo == image) return organisation_answer(settings, 200, organisation);
  auto written = RUK_TRY(answer_of(
      domain::set_organisation_logo_ref(*settings.services, organisation_id, image, organisation.logo)));
  return organisation_answer(settings, 200, written);
}

Result<Response, ApiError> remove_organisation_logo(const OrganisationsSettings& settings, const AppState& state,
                                                    Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  const std::string organisation_id = organisation_param(request);
  RUK_CHECK(require_organisation_admin(principal, organisation_id));
  auto organisation = RUK_TRY(answer_of(domain::require_organisation(*settings.services, organisation_id)));
  if (!organisation.logo) return organisation_answer(settings, 200, organisation);
  auto written = RUK_TRY(answer_of(
      domain::set_organisation_logo_ref(*settings.services, organisation_id, std::nullopt, organisation.logo)));
  return organisation_answer(settings, 200, written);
}

}  // namespace ruk::api::organisations
