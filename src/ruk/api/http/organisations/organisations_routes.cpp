#include "ruk/api/http/organisations/organisations_routes.hpp"

#include "ruk/api/http/organisations/organisation_handlers.hpp"
#include "ruk/api/openapi/responses.hpp"

namespace ruk::api::organisations {

namespace {

using openapi::bare_answer;
using openapi::error_answer;
using openapi::json_answer;
using openapi::standard_401;
using openapi::standard_500;
using openapi::standard_503;

const std::string kOrganisations = "/v1/organisations";
const std::string kOrganisation = kOrganisations + "/{organisation_id}";
const std::string kLoginConfig = kOrganisation + "/login-config";
const std::string kProviders = kLoginConfig + "/identity-providers";

RouteDeclaration route(std::string method, std::string path, std::string operation_id) {
  auto declaration = declare(std::move(method), std::move(path));
  declaration.id(std::move(operation_id)).tag("organisations");
  return declaration;
}

openapi::ResponseEntry identity_unavailable() { return error_answer(503, "`identity_unavailable`"); }
openapi::ResponseEntry forbidden() { return error_answer(403, "`forbidden`"); }
openapi::ResponseEntry no_organisation() { return error_answer(404, "No such organisation"); }
openapi::ResponseEntry changing_policy() {
  return error_answer(403, "`forbidden`, `step_up_required` (`details.methods`)");
}
openapi::ResponseEntry policy_changed(std::string lead) {
  return error_answer(409, lead + "`login_config_changed`: another change to the sign-in policy is under way or "
                                  "came first; reload and try again");
}

}  // namespace

std::vector<RouteGroup> organisation_routes(std::shared_ptr<const OrganisationsSettings> settings) {
  auto bound = [&settings](OrganisationsHandler handler) { return organisations_handler(settings, handler); };
  return {
      RouteGroup({
          route("GET", kOrganisations, "listOrganisations")
              .summary("Organisations visible to the caller: all of them for platform admins, otherwise their own.")
              .query("cursor", openapi::string_schema(), "Opaque cursor from a previous page's `next_cursor`.")
              .query("limit", openapi::count_schema(), "1-100, default 25.")
              .responses({standard_503(), json_answer(200, "A page of organisations", "OrganisationList"),
                          standard_401(), error_answer(403, "`insufficient_scope`"),
                          error_answer(422, "`validation_failed`"), standard_500()})
              .handled_by(bound(list_organisations)),
          route("POST", kOrganisations, "createOrganisation")
              .summary("Creates an organisation. Platform admins only.")
              .json_body("CreateOrganisation")
              .responses({standard_503(),
                          json_answer(201, "The organisation (and, with Zitadel, its organisation there)",
                                      "Organisation"),
                          standard_401(), error_answer(403, "`forbidden`: platform admins only"),
                          error_answer(409, "`slug_taken`"), error_answer(422, "`validation_failed` or `invalid_body`"),
                          identity_unavailable(), standard_500()})
              .handled_by(bound(create_organisation)),
      }),
      RouteGroup({
          route("GET", kOrganisation, "getOrganisation")
              .summary("One organisation.")
              .responses({standard_503(), json_answer(200, "The organisation", "Organisation"), standard_401(),
                          error_answer(403, "`insufficient_scope`"),
                          error_answer(404, "No such organisation (or not yours)"), standard_500()})
              .handled_by(bound(get_organisation)),
          route("PATCH", kOrganisation, "updateOrganisation")
              .summary("Updates name, brand colour and default language. Admins and owners. The logo has its own\n"
                       "operations.")
              .json_body("UpdateOrganisation")
              .brings({"Locale", "AppApprovalPolicy"})
              .responses({standard_503(), json_answer(200, "The updated organisation", "Organisation"),
                          standard_401(), forbidden(), no_organisation(),
                          error_answer(422, "`validation_failed` or `invalid_body`"), standard_500()})
              .handled_by(bound(update_organisation)),
      }),
      RouteGroup({
          route("GET", kLoginConfig, "getLoginConfig")
              .summary("The organisation's sign-in policy. Admins and owners. Client secrets are never returned.")
              .responses(openapi::login_config_responses())
              .handled_by(bound(get_login_config)),
          route("PUT", kLoginConfig, "updateLoginConfig")
              .summary("Replaces the organisation's sign-in methods and rules (identity providers have their own\n"
                       "endpoints). Ruk enforces them on every sign-in and mirrors them to the identity provider.")
              .json_body("UpdateLoginConfig")
              .responses(openapi::login_config_responses())
              .handled_by(bound(update_login_config)),
      }),
      route("POST", kLoginConfig + "/require-mfa", "requireMfa")
          .summary("Requires two-step verification on every sign-in, leaving the rest of the policy as it is.\n"
                   "Admins and owners.")
          .responses(openapi::login_config_responses())
          .handled_by(bound(require_mfa)),
      RouteGroup({
          route("PUT", kOrganisation + "/logo", "setOrganisationLogo")
              .summary("Sets the organisation's logo, replacing the previous one. The body is the raw image: PNG,\n"
                       "JPEG, WebP or SVG, at most 512 KiB (raster images at most 4096 pixels on a side). The type is\n"
                       "read from the content, not from `Content-Type` or a file name. A raster image is decoded and\n"
                       "encoded again, which drops its metadata and turns it the way its EXIF orientation says; an\n"
                       "SVG is rewritten to a safe subset. Admins and owners.")
              .body("image/*", openapi::binary_schema(), "The raw image")
              .responses({standard_503(), json_answer(200, "The organisation with its new logo URL", "Organisation"),
                          standard_401(), forbidden(), no_organisation(),
                          error_answer(400, "`upload_incomplete`: the connection broke while the body was sent"),
                          error_answer(413, "`image_too_large`: the body is over 512 KiB (`details.max_bytes`)"),
                          error_answer(422, "`unsupported_image`: not a PNG, JPEG, WebP or SVG image, an SVG with "
                                            "scripts, embedded content, references outside the image or elements Ruk "
                                            "can't keep (reason `svg_element`, `details.element`), or a damaged image; "
                                            "`image_dimensions_too_large`: more than 4096 pixels on a side "
                                            "(`details.max_side_px`); `validation_failed`: this installation can't "
                                            "serve uploaded images"),
                          error_answer(503, "`storage_unavailable`"), standard_500()})
              .handled_by(bound(set_organisation_logo)),
          route("DELETE", kOrganisation + "/logo", "removeOrganisationLogo")
              .summary("Removes the organisation's logo. The stored image is deleted later, so emails already sent\n"
                       "keep showing it for a while. Admins and owners.")
              .responses({standard_503(),
                          json_answer(200, "The organisation without a logo; also when it had none", "Organisation"),
                          standard_401(), forbidden(), no_organisation(), standard_500()})
              .handled_by(bound(remove_organisation_logo)),
      }),
  };
}

std::vector<RouteGroup> identity_provider_routes(std::shared_ptr<const OrganisationsSettings> settings) {
  auto bound = [&settings](OrganisationsHandler handler) { return organisations_handler(settings, handler); };
  const auto invalid = error_answer(422, "`validation_failed`, `unsupported` or `invalid_body`");
  return {
      route("POST", kProviders, "createIdentityProvider")
          .summary("Adds an OIDC or SAML identity provider (\"Continue with …\"). Admins and owners.")
          .json_body("IdentityProviderInput")
          .responses({standard_503(),
                      json_answer(201, "The identity provider, configured at the issuer", "IdentityProviderInfo"),
                      standard_401(), changing_policy(), no_organisation(), policy_changed("`issuer_org_missing`, or "),
                      invalid, identity_unavailable(), standard_500()})
          .handled_by(bound(create_identity_provider)),
      RouteGroup({
          route("PUT", kProviders + "/{idp_id}", "updateIdentityProvider")
              .summary("Changes an identity provider. Omit an OIDC `client_secret` to keep the stored one.")
              .json_body("IdentityProviderInput")
              .responses({standard_503(), json_answer(200, "The identity provider", "IdentityProviderInfo"),
                          standard_401(), changing_policy(),
                          error_answer(404, "No such organisation or identity provider"),
                          policy_changed("`issuer_org_missing`, or "), invalid, identity_unavailable(), standard_500()})
              .handled_by(bound(update_identity_provider)),
          route("DELETE", kProviders + "/{idp_id}", "deleteIdentityProvider")
              .summary("Removes an identity provider.")
              .responses({standard_503(), bare_answer(204, "Removed here and at the issuer"), standard_401(),
                          changing_policy(), error_answer(404, "No such organisation or identity provider"),
                          policy_changed("`sso_enforced`: it is the last provider while SSO is enforced; "),
                          error_answer(422, "`unsupported`"), identity_unavailable(), standard_500()})
              .handled_by(bound(delete_identity_provider)),
      }),
      route("GET", kProviders + "/{idp_id}/saml-metadata", "getSamlSpMetadata")
          .summary("Downloads the SP metadata of a SAML identity provider.")
          .responses({standard_503(),
                      openapi::media_answer(200,
                                            "The service-provider metadata XML (`application/samlmetadata+xml`) to "
                                            "give the customer's SAML IdP",
                                            "application/samlmetadata+xml", openapi::string_schema()),
                      standard_401(), forbidden(), error_answer(404, "No such organisation or SAML identity provider"),
                      error_answer(422, "`unsupported`"), identity_unavailable(), standard_500()})
          .handled_by(bound(get_saml_sp_metadata)),
  };
}

}  // namespace ruk::api::organisations
