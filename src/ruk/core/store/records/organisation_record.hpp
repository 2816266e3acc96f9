// The stored organisation: OrganisationRecord with its login configuration and identity providers.
// Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/records/enum_words.hpp"
#include "ruk/core/store/records/image_name.hpp"
#include "ruk/core/store/records/locale.hpp"
#include "ruk/core/store/records/terms_acceptance.hpp"

namespace ruk::store {

enum class IdpKind { kOidc, kSaml, kEntra };
RUK_STORE_ENUM_WORDS(IdpKind, std::string_view("oidc"), std::string_view("saml"), std::string_view("entra"));

// Who approves apps: any text other than "workspace_admins" reads as kOrgAdmins.
enum class AppApproval { kWorkspaceAdmins, kOrgAdmins };
RUK_STORE_ENUM_WORDS(AppApproval, std::string_view("workspace_admins"), std::string_view("org_admins"));
void json_read(json::FieldReader& reader, std::string_view key, const boost::json::value& value, AppApproval& out);

struct IdpRecord {
  std::string id;
  std::string issuer_idp_id;
  IdpKind kind = IdpKind::kOidc;
  std::string display_name;
  std::optional<std::string> issuer_url;
  std::optional<std::string> client_id;
  std::vector<std::string> scopes;
  std::optional<std::string> tenant_id;
  friend bool operator==(const IdpRecord&, const IdpRecord&) = default;
};
RUK_DESCRIBE_RECORD(IdpRecord, id, issuer_idp_id, kind, display_name, issuer_url, client_id, scopes, tenant_id);
constexpr auto json_field_forms(const IdpRecord*) {
  return std::tuple{json::field(&IdpRecord::scopes, json::Presence::kDefaultOrNull)};
}

struct LoginConfigRecord {
  bool password_enabled = true;
  bool magic_link_enabled = true;
  bool passkey_enabled = true;
  bool mfa_required = false;
  bool sso_enforced = false;
  bool jit_provisioning = false;
  std::uint32_t session_ttl_minutes = 720;
  std::vector<std::string> allowed_domains;
  std::vector<IdpRecord> identity_providers;
  friend bool operator==(const LoginConfigRecord&, const LoginConfigRecord&) = default;
};
// Every field falls back to its default when absent or null.
RUK_DESCRIBE_RECORD(LoginConfigRecord, password_enabled, magic_link_enabled, passkey_enabled, mfa_required,
                    sso_enforced, jit_provisioning, session_ttl_minutes, allowed_domains, identity_providers);
constexpr auto json_field_forms(const LoginConfigRecord*) {
  using R = LoginConfigRecord;
  constexpr auto kDefault = json::Presence::kDefaultOrNull;
  return std::tuple{json::field(&R::password_enabled, kDefault),    json::field(&R::magic_link_enabled, kDefault),
                    json::field(&R::passkey_enabled, kDefault),     json::field(&R::mfa_required, kDefault),
                    json::field(&R::sso_enforced, kDefault),        json::field(&R::jit_provisioning, kDefault),
                    json::field(&R::session_ttl_minutes, kDefault), json::field(&R::allowed_domains, kDefault),
                    json::field(&R::identity_providers, kDefault)};
}

struct OrganisationRecord {
  std::string id;
  std::string slug;
  std::string name;
  std::optional<ImageName> logo;
  std::optional<std::string> brand_color;
  Instant created_at;
  Instant updated_at;
  std::uint64_t user_count = 0;
  LoginConfigRecord login_config;
  std::optional<TermsAcceptance> terms;
  std::optional<std::string> issuer_org_id;
  std::optional<Locale> default_locale;
  std::optional<std::string> default_workspace_id;
  bool members_create_workspaces = true;
  AppApproval app_approval = AppApproval::kWorkspaceAdmins;
  friend bool operator==(const OrganisationRecord&, const OrganisationRecord&) = default;
};
RUK_DESCRIBE_RECORD(OrganisationRecord, id, slug, name, logo, brand_color, created_at, updated_at, user_count,
                    login_config, terms, issuer_org_id, default_locale, default_workspace_id,
                    members_create_workspaces, app_approval);
constexpr auto json_field_forms(const OrganisationRecord*) {
  return std::tuple{json::field(&OrganisationRecord::members_create_workspaces, json::Presence::kDefaultOrNull),
                    json::field(&OrganisationRecord::app_approval, json::Presence::kDefaultOrNull)};
}

}  // namespace ruk::store
