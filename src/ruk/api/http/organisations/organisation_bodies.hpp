// The request bodies of the organisation routes: every field described once, unknown fields
// refused (the identity-provider body by its kind). Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "ruk/api/http/json_body.hpp"
#include "ruk/base/result.hpp"
#include "ruk/core/domain/identity_providers.hpp"
#include "ruk/core/store/records/locale.hpp"
#include "ruk/core/store/records/organisation_record.hpp"

namespace ruk::api::organisations {

struct CreateOrganisation {
  std::string name;
  std::string slug;
  std::optional<std::string> issuer_org_id;
  static Result<CreateOrganisation, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(CreateOrganisation, name, slug, issuer_org_id);

// Every field is optional; null counts as absent. `logo_url` is taken and ignored.
struct UpdateOrganisation {
  std::optional<std::string> name;
  std::optional<std::string> brand_color;
  std::optional<store::Locale> default_locale;
  std::optional<bool> members_create_workspaces;
  std::optional<store::AppApproval> app_approval;
  std::optional<std::string> logo_url;
  static Result<UpdateOrganisation, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(UpdateOrganisation, name, brand_color, default_locale, members_create_workspaces,
                          app_approval, logo_url);

struct UpdateLoginConfig {
  bool password_enabled = false;
  bool magic_link_enabled = false;
  bool passkey_enabled = false;
  bool mfa_required = false;
  bool sso_enforced = false;
  std::optional<bool> jit_provisioning;
  std::uint32_t session_ttl_minutes = 0;
  std::optional<std::vector<std::string>> allowed_domains;
  static Result<UpdateLoginConfig, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};
RUK_DESCRIBE_REQUEST_BODY(UpdateLoginConfig, password_enabled, magic_link_enabled, passkey_enabled, mfa_required,
                          sso_enforced, jit_provisioning, session_ttl_minutes, allowed_domains);

// `kind` selects the variant: "oidc", "entra" or "saml", each with its own keys only.
struct IdentityProviderBody {
  domain::IdentityProviderInput input;
  static Result<IdentityProviderBody, std::string> from_json(const boost::json::value& v);
  static std::span<const std::string_view> json_fields();
};

}  // namespace ruk::api::organisations
