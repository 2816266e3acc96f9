// An organisation's own identity providers (OIDC, Microsoft Entra ID, SAML): the checks an input
// passes before anything is saved, the records kept in the sign-in policy (never a secret), and
// adding, changing and removing a provider at the issuer and in the policy under the policy's
// lease. Safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ruk/core/domain/caller.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/store/records/organisation_record.hpp"

namespace ruk::domain {

struct OidcProviderInput {
  std::string display_name;
  std::string issuer_url;
  std::string client_id;
  std::optional<std::string> client_secret = {};
  std::optional<std::vector<std::string>> scopes = {};
};
struct SamlProviderInput {
  std::string display_name;
  std::string metadata_xml;
};
struct EntraProviderInput {
  std::string display_name;
  std::string tenant_id;
  std::string client_id;
  std::optional<std::string> client_secret = {};
};
// The body of the create and change requests, tagged by its kind.
using IdentityProviderInput = std::variant<OidcProviderInput, SamlProviderInput, EntraProviderInput>;

// What goes to the issuer only: the validated values and the secret or the SAML metadata. An
// absent secret tells the issuer to keep the one it holds.
struct OrganisationIdpConfig {
  store::IdpKind kind = store::IdpKind::kOidc;
  std::string display_name;
  std::optional<std::string> issuer_url;
  std::optional<std::string> client_id;
  std::vector<std::string> scopes;
  std::optional<std::string> tenant_id;
  std::optional<std::string> client_secret;
  std::optional<std::string> metadata_xml;
  friend bool operator==(const OrganisationIdpConfig&, const OrganisationIdpConfig&) = default;
};

// 422 "unsupported" (an identity error) unless the issuer offers organisation identity providers.
[[nodiscard]] SpaceResult<void> require_org_idps_capability(const SpaceServices& services);

// The Entra owner rule (for the requested and the stored kind), the kind-change rule, then the
// field checks of the kind. Answers the configuration for the issuer; its values are the record's.
[[nodiscard]] SpaceResult<OrganisationIdpConfig> check_idp_input(const SpaceSettings& settings, const Caller& caller,
                                                                 const IdentityProviderInput& input,
                                                                 const std::optional<store::IdpRecord>& stored);

// Whether the URL's host is (a sub-domain of) one of Microsoft's sign-in domains.
[[nodiscard]] bool is_microsoft_issuer(std::string_view url);
[[nodiscard]] std::vector<std::string> default_oidc_scopes();
[[nodiscard]] bool has_openid_scope(const std::vector<std::string>& scopes);
// The entry with the record's id replaced in place, else the record appended.
[[nodiscard]] store::LoginConfigRecord put_idp_record(store::LoginConfigRecord policy, const store::IdpRecord& record);
// "idp-" and the first 12 characters of a fresh version-4 UUID.
[[nodiscard]] std::string new_idp_id();
// The issuer's JSON for a provider: its configuration and, when it is changed, its id there.
[[nodiscard]] std::string organisation_idp_json(const OrganisationIdpConfig& config,
                                                const std::optional<std::string>& issuer_idp_id);

// Adds (no id) or changes a provider: admin, capability, step-up, then under the lease the stored
// record, the checks, the issuer and the policy. Answers the record as stored.
[[nodiscard]] SpaceResult<store::IdpRecord> save_identity_provider(const SpaceServices& services, const Caller& caller,
                                                                   const std::string& organisation_id,
                                                                   const std::optional<std::string>& idp_id,
                                                                   const IdentityProviderInput& input);

// Takes the provider out of the policy, then removes it at the issuer; when the issuer refuses
// (other than not knowing it), puts it back and answers the issuer's error.
[[nodiscard]] SpaceResult<void> remove_identity_provider(const SpaceServices& services, const Caller& caller,
                                                         const std::string& organisation_id, const std::string& idp_id);

}  // namespace ruk::domain
