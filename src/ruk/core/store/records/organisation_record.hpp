// The stored organisation: OrganisationRecord with its login configuration and identity providers.
// Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace ruk::store
