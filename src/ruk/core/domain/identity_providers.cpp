#include "ruk/core/domain/identity_providers.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <array>

#include "ruk/base/ids.hpp"
#include "ruk/base/json.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/domain/login_policy.hpp"
#include "ruk/core/domain/organisations.hpp"
#include "ruk/core/domain/text_checks.hpp"

namespace ruk::domain {

namespace {

constexpr std::size_t kDisplayNameMax = 60;
constexpr std::size_t kClientIdMax = 512;
constexpr std::size_t kSamlMetadataMax = 524'288;

// Microsoft's sign-in domains, in the order they are tried: the online login service of the
// public, US government, China and Germany clouds, the public one's "-p" variant, the corporate
// domain, the Windows domain, Azure AD B2C, External ID and the consumer-account domain.
constexpr std::array<std::string_view, 10> kMicrosoftSignInDomains{
    "microsoftonline.com", "microsoftonline.us", "microsoftonline.cn", "microsoftonline.de",
    "microsoftonline-p.com", "microsoft.com", "windows.net", "b2clogin.com", "ciamlogin.com", "live.com"};

// Microsoft's shared directories (common, organizations and consumers resolve to these) and nil.
constexpr std::array<std::string_view, 3> kSharedTenants{"9188040d-6c67-4c5b-b112-36a304b66dad",
                                                         "f8cdef31-a31e-4b4a-93e4-5f571e91255a",
                                                         "00000000-0000-0000-0000-000000000000"};

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool all_hex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// A UUID in its 32-digit, hyphenated, braced or "urn:uuid:" form, as lower-case hyphenated text.
std::optional<std::string> tenant_guid(std::string_view text) {
  if (text.size() > 9 && ascii_lower(text.substr(0, 9)) == "urn:uuid:") {
    text.remove_prefix(9);
  } else if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, 36);
  }
  std::string digits;
  if (text.size() == 32 && all_hex(text)) {
    digits = std::string(text);
  } else if (text.size() == 36) {
    for (std::size_t i : {8u, 13u, 18u, 23u})
      if (text[i] != '-') return std::nullopt;
    for (char c : text)
      if (c != '-') digits += c;
    if (digits.size() != 32 || !all_hex(digits)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  const std::string lower = ascii_lower(digits);
  return lower.substr(0, 8) + "-" + lower.substr(8, 4) + "-" + lower.substr(12, 4) + "-" + lower.substr(16, 4) + "-" +
         lower.substr(20);
}

std::optional<std::string> given_secret(const std::optional<std::string>& secret) {
  if (!secret || secret->empty()) return std::nullopt;
  return secret;
}

// The issuer URL without its trailing slashes, as written: HTTPS, or plain HTTP to localhost or
// 127.0.0.1 where the installation allows it for development.
SpaceResult<std::string> check_issuer_url(const SpaceSettings& settings, std::string_view text) {
  const auto refused = [] {
    return SpaceError::invalid("issuer_url", "not_https_url", "issuer_url must be an https URL");
  };
  std::string_view url = trim_unicode_whitespace(text);
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed || !parsed->has_authority() || parsed->host().empty()) return fail(refused());
  const std::string scheme = ascii_lower(parsed->scheme());
  if (scheme == "https") return std::string(url);
  const std::string host = ascii_lower(parsed->host());
  if (scheme == "http" && settings.allow_plain_http_loopback_issuer && (host == "localhost" || host == "127.0.0.1")) {
    return std::string(url);
  }
  return fail(refused());
}

SpaceResult<OrganisationIdpConfig> check_oidc(const SpaceSettings& settings, const OidcProviderInput& input,
                                              const std::optional<store::IdpRecord>& stored) {
  OrganisationIdpConfig config;
  config.kind = store::IdpKind::kOidc;
  config.display_name = RUK_TRY(validate_text_field("display_name", input.display_name, kDisplayNameMax));
  const std::string issuer = RUK_TRY(check_issuer_url(settings, input.issuer_url));
  if (is_microsoft_issuer(issuer)) {
    return fail(SpaceError::invalid("issuer_url", "use_entra_provider",
                                    "use the Microsoft Entra ID provider type for Microsoft sign-in"));
  }
  config.issuer_url = issuer;
  config.client_id = RUK_TRY(validate_text_field("client_id", input.client_id, kClientIdMax));
  config.client_secret = given_secret(input.client_secret);
  if (!config.client_secret && (!stored || stored->kind != store::IdpKind::kOidc)) {
    return fail(SpaceError::invalid("client_secret", "required", "a new OIDC provider needs a client_secret"));
  }
  config.scopes = input.scopes.value_or(default_oidc_scopes());
  if (!has_openid_scope(config.scopes)) config.scopes.insert(config.scopes.begin(), "openid");
  return config;
}

SpaceResult<OrganisationIdpConfig> check_saml(const SamlProviderInput& input) {
  OrganisationIdpConfig config;
  config.kind = store::IdpKind::kSaml;
  config.display_name = RUK_TRY(validate_text_field("display_name", input.display_name, kDisplayNameMax));
  const std::string_view metadata = trim_unicode_whitespace(input.metadata_xml);
  if (metadata.size() > kSamlMetadataMax || metadata.find("EntityDescriptor") == std::string_view::npos) {
    return fail(SpaceError::invalid("metadata_xml", "saml_metadata_invalid",
                                    "metadata_xml must be a SAML metadata document (EntityDescriptor)"));
  }
  config.metadata_xml = std::string(metadata);
  return config;
}

SpaceResult<OrganisationIdpConfig> check_entra(const EntraProviderInput& input,
                                               const std::optional<store::IdpRecord>& stored) {
  OrganisationIdpConfig config;
  config.kind = store::IdpKind::kEntra;
  config.display_name = RUK_TRY(validate_text_field("display_name", input.display_name, kDisplayNameMax));
  auto tenant = tenant_guid(trim_unicode_whitespace(input.tenant_id));
  if (!tenant) {
    return fail(SpaceError::invalid("tenant_id", "tenant_not_guid",
                                    "tenant_id must be one directory's id (a GUID), not common, organizations or "
                                    "consumers"));
  }
  if (std::find(kSharedTenants.begin(), kSharedTenants.end(), *tenant) != kSharedTenants.end()) {
    return fail(SpaceError::invalid("tenant_id", "tenant_shared",
                                    "tenant_id must be your own organisation's directory, not a shared Microsoft one"));
  }
  config.tenant_id = std::move(*tenant);
  config.client_id = RUK_TRY(validate_text_field("client_id", input.client_id, kClientIdMax));
  config.client_secret = given_secret(input.client_secret);
  if (!config.client_secret && !stored) {
    return fail(SpaceError::invalid("client_secret", "required", "a new Entra provider needs a client_secret"));
  }
  config.scopes = default_oidc_scopes();
  return config;
}

store::IdpKind kind_of(const IdentityProviderInput& input) {
  if (std::holds_alternative<OidcProviderInput>(input)) return store::IdpKind::kOidc;
  if (std::holds_alternative<SamlProviderInput>(input)) return store::IdpKind::kSaml;
  return store::IdpKind::kEntra;
}

std::optional<store::IdpRecord> find_idp(const store::LoginConfigRecord& policy, const std::string& idp_id) {
  for (const auto& idp : policy.identity_providers)
    if (idp.id == idp_id) return idp;
  return std::nullopt;
}

// The frame both the save and the removal run in: administrator, capability, step-up, lease.
SpaceResult<void> in_provider_frame(const SpaceServices& services, const Caller& caller,
                                    const std::string& organisation_id,
                                    const std::function<SpaceResult<void>(std::stop_token)>& work) {
  RUK_CHECK(require_organisation_admin(caller, organisation_id));
  RUK_CHECK(require_org_idps_capability(services));
  RUK_CHECK(require_step_up(caller));
  return with_login_config_lease(services, organisation_id, work);
}

}  // namespace

SpaceResult<void> require_org_idps_capability(const SpaceServices& services) {
  if (services.capabilities().org_idps) return {};
  return fail(SpaceError::identity(identity::IdentityError::unsupported("organisation identity providers")));
}

bool is_microsoft_issuer(std::string_view url) {
  auto parsed = boost::urls::parse_uri_reference(url);
  if (!parsed || !parsed->has_authority()) return false;
  std::string host = ascii_lower(parsed->host());
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host.empty()) return false;
  return std::any_of(kMicrosoftSignInDomains.begin(), kMicrosoftSignInDomains.end(), [&](std::string_view domain) {
    return host == domain ||
           (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
  });
}

std::vector<std::string> default_oidc_scopes() { return {"openid", "profile", "email"}; }

bool has_openid_scope(const std::vector<std::string>& scopes) {
  return std::find(scopes.begin(), scopes.end(), "openid") != scopes.end();
}

store::LoginConfigRecord put_idp_record(store::LoginConfigRecord policy, const store::IdpRecord& record) {
  for (auto& idp : policy.identity_providers) {
    if (idp.id == record.id) {
      idp = record;
      return policy;
    }
  }
  policy.identity_providers.push_back(record);
  return policy;
}

std::string new_idp_id() { return "idp-" + new_uuid_v4_string().substr(0, 12); }

SpaceResult<OrganisationIdpConfig> check_idp_input(const SpaceSettings& settings, const Caller& caller,
                                                   const IdentityProviderInput& input,
                                                   const std::optional<store::IdpRecord>& stored) {
  const store::IdpKind kind = kind_of(input);
  RUK_CHECK(require_entra_owner(caller, kind));
  if (stored) RUK_CHECK(require_entra_owner(caller, stored->kind));
  if (stored && stored->kind != kind && (stored->kind == store::IdpKind::kEntra || kind == store::IdpKind::kEntra)) {
    return fail(SpaceError::invalid("kind", "kind_change_entra",
                                    "an identity provider can't change to or from Microsoft Entra ID; add a new one"));
  }
  if (const auto* oidc = std::get_if<OidcProviderInput>(&input)) return check_oidc(settings, *oidc, stored);
  if (const auto* saml = std::get_if<SamlProviderInput>(&input)) return check_saml(*saml);
  return check_entra(std::get<EntraProviderInput>(input), stored);
}

std::string organisation_idp_json(const OrganisationIdpConfig& config, const std::optional<std::string>& issuer_idp_id) {
  boost::json::object body;
  if (issuer_idp_id) body["id"] = *issuer_idp_id;
  body["kind"] = std::string(store::to_text(config.kind));
  body["display_name"] = config.display_name;
  if (config.issuer_url) body["issuer_url"] = *config.issuer_url;
  if (config.client_id) body["client_id"] = *config.client_id;
  if (config.kind != store::IdpKind::kSaml) {
    boost::json::array scopes;
    for (const auto& scope : config.scopes) scopes.emplace_back(scope);
    body["scopes"] = std::move(scopes);
  }
  if (config.tenant_id) body["tenant_id"] = *config.tenant_id;
  if (config.client_secret) body["client_secret"] = *config.client_secret;
  if (config.metadata_xml) body["metadata_xml"] = *config.metadata_xml;
  return json::write(body);
}

SpaceResult<store::IdpRecord> save_identity_provider(const SpaceServices& services, const Caller& caller,
                                                     const std::string& organisation_id,
                                                     const std::optional<std::string>& idp_id,
                                                     const IdentityProviderInput& input) {
  std::optional<store::IdpRecord> saved;
  RUK_CHECK(in_provider_frame(services, caller, organisation_id, [&](std::stop_token stop) -> SpaceResult<void> {
    auto organisation = RUK_TRY(require_organisation(services, organisation_id));
    std::optional<store::IdpRecord> stored;
    if (idp_id) {
      stored = find_idp(organisation.login_config, *idp_id);
      if (!stored) return fail(SpaceError::not_found("identity provider"));
    }
    const OrganisationIdpConfig config = RUK_TRY(check_idp_input(services.settings, caller, input, stored));
    const std::string issuer_organisation = RUK_TRY(require_issuer_organisation(services, organisation));
    auto at_issuer = services.identity->create_idp(
        issuer_organisation,
        organisation_idp_json(config, stored ? std::optional(stored->issuer_idp_id) : std::nullopt));
    if (!at_issuer) return fail(SpaceError::identity(std::move(at_issuer).error()));

    store::IdpRecord record;
    record.id = stored ? stored->id : new_idp_id();
    record.issuer_idp_id = std::move(*at_issuer);
    record.kind = config.kind;
    record.display_name = config.display_name;
    record.issuer_url = config.issuer_url;
    record.client_id = config.client_id;
    record.scopes = config.kind == store::IdpKind::kSaml ? std::vector<std::string>() : config.scopes;
    record.tenant_id = config.tenant_id;
    RUK_CHECK(change_login_config(
        services, caller, organisation_id,
        [&](const Caller&, const store::LoginConfigRecord& current) -> SpaceResult<store::LoginConfigRecord> {
          return put_idp_record(current, record);
        },
        stop));
    saved = std::move(record);
    return {};
  }));
  return std::move(*saved);
}

SpaceResult<void> remove_identity_provider(const SpaceServices& services, const Caller& caller,
                                           const std::string& organisation_id, const std::string& idp_id) {
  return in_provider_frame(services, caller, organisation_id, [&](std::stop_token stop) -> SpaceResult<void> {
    auto organisation = RUK_TRY(require_organisation(services, organisation_id));
    auto removed = find_idp(organisation.login_config, idp_id);
    if (!removed) return fail(SpaceError::not_found("identity provider"));
    RUK_CHECK(require_entra_owner(caller, removed->kind));

    const auto stored = RUK_TRY(change_login_config(
        services, caller, organisation_id,
        [&](const Caller&, const store::LoginConfigRecord& current) -> SpaceResult<store::LoginConfigRecord> {
          if (!find_idp(current, idp_id)) return fail(SpaceError::not_found("identity provider"));
          store::LoginConfigRecord next = current;
          std::erase_if(next.identity_providers, [&](const store::IdpRecord& idp) { return idp.id == idp_id; });
          if (current.sso_enforced && next.identity_providers.empty()) {
            return fail(SpaceError::refused(409, "sso_enforced",
                                            "turn off SSO enforcement before removing the last identity provider"));
          }
          return next;
        },
        stop));

    auto at_issuer = services.identity->delete_idp(stored.issuer_org_id.value_or(""), removed->issuer_idp_id);
    if (at_issuer || at_issuer.error().kind == identity::IdentityError::Kind::kNotFound) return {};
    // The issuer still has it: the policy gets it back (at the end of the list), whatever that
    // undo ends with, and the issuer's refusal is answered.
    (void)change_login_config(
        services, caller, organisation_id,
        [&](const Caller&, const store::LoginConfigRecord& current) -> SpaceResult<store::LoginConfigRecord> {
          return put_idp_record(current, *removed);
        },
        stop);
    return fail(SpaceError::identity(std::move(at_issuer).error()));
  });
}

}  // namespace ruk::domain
