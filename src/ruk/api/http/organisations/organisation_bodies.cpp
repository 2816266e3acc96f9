// The organisation request bodies' readers: the record codec, instantiated once per body here,
// and the reader of the identity-provider body, whose keys depend on its kind.
#include "ruk/api/http/organisations/organisation_bodies.hpp"

#include <array>

#include "ruk/api/http/request_body.hpp"

namespace ruk::api::organisations {

RUK_REQUEST_BODY_CODEC(CreateOrganisation);
RUK_REQUEST_BODY_CODEC(UpdateOrganisation);
RUK_REQUEST_BODY_CODEC(UpdateLoginConfig);

namespace {

constexpr std::array<std::string_view, 6> kOidcFields{"kind", "display_name", "issuer_url", "client_id",
                                                      "client_secret", "scopes"};
constexpr std::array<std::string_view, 5> kEntraFields{"kind", "display_name", "tenant_id", "client_id",
                                                       "client_secret"};
constexpr std::array<std::string_view, 3> kSamlFields{"kind", "display_name", "metadata_xml"};
constexpr std::array<std::string_view, 3> kKinds{"oidc", "entra", "saml"};
// Every key any variant takes, for the user-facing aliases of the body (none of them has one).
constexpr std::array<std::string_view, 8> kAllFields{"kind",      "display_name",  "issuer_url", "client_id",
                                                     "client_secret", "scopes", "tenant_id", "metadata_xml"};

}  // namespace

std::span<const std::string_view> IdentityProviderBody::json_fields() { return kAllFields; }

Result<IdentityProviderBody, std::string> IdentityProviderBody::from_json(const boost::json::value& v) {
  if (!v.is_object()) return fail(invalid_type(v, "internally tagged enum IdentityProviderInput"));
  const auto* kind = v.as_object().if_contains("kind");
  if (kind == nullptr) return fail(std::string("missing field `kind`"));
  if (!kind->is_string()) return fail(invalid_type(*kind, "a string"));
  const std::string_view tag = kind->get_string();
  IdentityProviderBody body;
  if (tag == "oidc") {
    auto r = RUK_TRY(ObjectReader::open(v, "IdentityProviderInput::Oidc", kOidcFields));
    domain::OidcProviderInput input;
    input.display_name = RUK_TRY(r.required_string("display_name"));
    input.issuer_url = RUK_TRY(r.required_string("issuer_url"));
    input.client_id = RUK_TRY(r.required_string("client_id"));
    input.client_secret = RUK_TRY(r.optional_string("client_secret"));
    input.scopes = RUK_TRY(r.optional_string_list("scopes"));
    body.input = std::move(input);
  } else if (tag == "entra") {
    auto r = RUK_TRY(ObjectReader::open(v, "IdentityProviderInput::Entra", kEntraFields));
    domain::EntraProviderInput input;
    input.display_name = RUK_TRY(r.required_string("display_name"));
    input.tenant_id = RUK_TRY(r.required_string("tenant_id"));
    input.client_id = RUK_TRY(r.required_string("client_id"));
    input.client_secret = RUK_TRY(r.optional_string("client_secret"));
    body.input = std::move(input);
  } else if (tag == "saml") {
    auto r = RUK_TRY(ObjectReader::open(v, "IdentityProviderInput::Saml", kSamlFields));
    domain::SamlProviderInput input;
    input.display_name = RUK_TRY(r.required_string("display_name"));
    input.metadata_xml = RUK_TRY(r.required_string("metadata_xml"));
    body.input = std::move(input);
  } else {
    return fail("unknown variant `" + std::string(tag) + "`, " + expected_one_of(kKinds));
  }
  return body;
}

}  // namespace ruk::api::organisations
