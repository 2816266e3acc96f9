// An organisation's public login page: GET /v1/public/organisations/{slug}/login and its by-id
// twin. Never a secret: the name, the look, the methods offered and the identity providers.
#include <boost/json/array.hpp>

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/public_api/public_handlers.hpp"
#include "ruk/api/http/spaces/space_calls.hpp"
#include "ruk/api/http/view_writer.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/domain/organisations.hpp"
#include "ruk/core/store/organisation_store.hpp"

namespace ruk::api::public_api {

namespace {

Response login_page_answer(const PublicSettings& settings, const store::OrganisationRecord& organisation) {
  const domain::PublicLoginConfig page = domain::public_login_config(*settings.services, organisation);
  ViewWriter w;
  w.field("organisation_name", page.organisation_name).field("organisation_slug", page.organisation_slug);
  w.field_if_present("logo_url", page.logo_url);
  w.field_if_present("brand_color", page.brand_color);
  w.field("login_mode", page.login_mode == domain::LoginMode::kRuk ? "ruk" : "redirect")
      .field("issuer_name", page.issuer_name)
      .field("methods", ViewWriter()
                            .field("password", page.password)
                            .field("magic_link", page.magic_link)
                            .field("passkey", page.passkey)
                            .finish_in_order())
      .field("sso_enforced", page.sso_enforced);
  boost::json::array providers;
  for (const auto& idp : page.identity_providers) {
    providers.push_back(ViewWriter()
                            .field("id", idp.id)
                            .field("display_name", idp.display_name)
                            .field("kind", store::to_text(idp.kind))
                            .finish_in_order());
  }
  w.field("identity_providers", boost::json::value(std::move(providers)));
  return json_answer_of(200, w.finish_in_order());
}

}  // namespace

Result<Response, ApiError> get_public_login_config(const PublicSettings& settings, const AppState& state,
                                                   Request& request) {
  // Lower-cased, not trimmed: the page's address spells the slug exactly.
  const std::string slug = unicode_lower(request.path_param("slug").value_or(""));
  auto found = state.core.stores.organisation_store->get_organisation_by_slug(slug);
  if (!found) return fail(spaces::api_error_of(domain::SpaceError::from_store(found.error())));
  if (!*found) return fail(not_found_error("organisation"));
  return login_page_answer(settings, **found);
}

Result<Response, ApiError> get_public_login_config_by_id(const PublicSettings& settings, const AppState&,
                                                         Request& request) {
  auto organisation = RUK_TRY(spaces::answer_of(domain::require_organisation(
      *settings.services, std::string(request.path_param("organisation_id").value_or("")))));
  return login_page_answer(settings, organisation);
}

}  // namespace ruk::api::public_api
