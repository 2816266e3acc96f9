#include "ruk/core/identity/me_view.hpp"

#include <boost/json.hpp>

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/identity/identity_provider.hpp"

namespace ruk::identity {

std::string_view auth_mode_text(AuthMode mode) {
  switch (mode) {
    case AuthMode::kZitadel: return "zitadel";
    case AuthMode::kExternal: return "external";
    case AuthMode::kLocal: return "local";
  }
  return "local";
}

boost::json::object auth_view(const IdentityContext& ctx) {
  const Capabilities c = ctx.provider->capabilities();
  boost::json::object caps;
  caps["session_login"] = c.session_login;
  caps["magic_link"] = c.magic_link;
  caps["passkeys"] = c.passkeys;
  caps["totp"] = c.totp;
  caps["self_serve_signup"] = c.self_serve_signup;
  caps["user_management"] = c.user_management;
  caps["password_reset"] = c.password_reset;
  caps["org_idps"] = c.org_idps;
  caps["org_login_policy"] = c.org_login_policy;
  caps["event_sync"] = c.event_sync;
  caps["members"] = c.members;
  boost::json::object o;
  o["mode"] = auth_mode_text(ctx.settings.mode);
  o["issuer_name"] = ctx.settings.issuer_name;
  o["capabilities"] = std::move(caps);
  o["email_available"] = ctx.email_available();
  o["signup_enabled"] = ctx.settings.signup_enabled && c.self_serve_signup;
  return o;
}

std::string name_from_email(std::string_view email) {
  const std::string_view trimmed = trim_unicode_whitespace(email);
  std::string_view local = trimmed.substr(0, trimmed.find('@'));
  local = local.substr(0, local.find('+'));
  std::string name;
  std::size_t start = 0;
  while (start <= local.size()) {
    auto end = local.find_first_of("._-", start);
    auto piece = local.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!piece.empty()) {
      if (!name.empty()) name += ' ';
      name += capitalise_first(piece);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return name.empty() ? std::string(trimmed) : name;
}

bool name_is_placeholder(const IdentityContext& ctx, const store::UserRecord& user, bool scim_provisioned) {
  if (ctx.settings.mode == AuthMode::kExternal || user.role != store::Role::kOwner || scim_provisioned) return false;
  return user.display_name == "Administrator" || user.display_name == name_from_email(user.email);
}

}  // namespace ruk::identity
