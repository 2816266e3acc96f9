#include "ruk/core/identity/organisation_sso.hpp"

#include <algorithm>
#include <array>

#include <boost/url/parse.hpp>
#include <spdlog/spdlog.h>

#include "ruk/base/email_address.hpp"
#include "ruk/base/ids.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/identity/identity_events.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/identity/issuer_sign_in.hpp"
#include "ruk/core/identity/login_flows.hpp"
#include "ruk/core/identity/pkce.hpp"
#include "ruk/core/identity/sign_in_text.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/stores.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/events/v1/access.pb.h"

namespace ruk::identity {
namespace {

constexpr std::array<std::string_view, 6> kMicrosoftSignInHosts = {
    "login.microsoftonline.com", "login.microsoft.com",  "login.windows.net",
    "sts.windows.net",           "login.microsoftonline.us", "login.partner.microsoftonline.cn"};

std::string_view domain_of(std::string_view email) {
  auto at = email.rfind('@');
  return at == std::string_view::npos ? std::string_view{} : email.substr(at + 1);
}

// Creates the person of a just-in-time sign-on at the provider and here.
std::optional<store::UserRecord> provision_sso_user(const IdentityContext& ctx,
                                                    const store::OrganisationRecord& organisation,
                                                    const IdpIntent& intent, const std::string& email) {
  if (!organisation.issuer_org_id) return std::nullopt;
  std::string name = intent.display_name.value_or("");
  if (name.empty()) name = email.substr(0, email.find('@'));
  if (name.empty()) name = "User";
  auto subject = ctx.provider->create_idp_user(*organisation.issuer_org_id, intent, NewIdpUser{email, name, "en"});
  if (!subject) return std::nullopt;
  const Instant now = ctx.now();
  store::UserRecord user;
  user.id = new_uuid_v7_string();
  user.organisation_id = organisation.id;
  user.email = std::string(trim_unicode_whitespace(email));
  user.email_lower = unicode_lower(user.email);
  user.display_name = std::string(trim_unicode_whitespace(name));
  user.role = store::Role::kMember;
  user.status = store::UserStatus::kActive;
  user.created_at = now;
  user.updated_at = now;
  user.identity = store::UserIdentity{ctx.settings.issuer, *subject};
  events::v1::UserCreated message;
  message.set_user_id(user.id);
  message.set_email(user.email);
  message.set_display_name(user.display_name);
  message.set_role(std::string(store::to_text(user.role)));
  message.set_status(std::string(store::to_text(user.status)));
  const store::OutboxEvent events[] = {
      outbox_event(std::nullopt, organisation.id,
                   events::Payload::of<events::PayloadKind::user_created>(std::move(message)), now)};
  if (!ctx.stores->user_store->create_user(user, events)) return std::nullopt;
  return user;
}

}  // namespace

bool is_microsoft_issuer(std::string_view issuer_url) {
  auto parsed = boost::urls::parse_absolute_uri(issuer_url);
  if (!parsed || !parsed->has_authority()) return false;
  std::string host = unicode_lower(parsed->encoded_host());
  if (host.ends_with('.')) host.pop_back();
  return std::any_of(kMicrosoftSignInHosts.begin(), kMicrosoftSignInHosts.end(), [&](std::string_view known) {
    return host == known || (host.size() > known.size() && host.ends_with(known) &&
                             host[host.size() - known.size() - 1] == '.');
  });
}

bool email_trusted(const store::IdpRecord& idp, bool verified) {
  if (!verified) return false;
  switch (idp.kind) {
    case store::IdpKind::kSaml: return true;
    case store::IdpKind::kEntra: return idp.tenant_id.has_value();
    case store::IdpKind::kOidc: return !idp.issuer_url || !is_microsoft_issuer(*idp.issuer_url);
  }
  return false;
}

bool entra_domain_allowed(store::IdpKind kind, const std::vector<std::string>& allowed_domains, std::string_view email) {
  if (kind != store::IdpKind::kEntra) return false;
  const auto domain = domain_of(email);
  return std::find(allowed_domains.begin(), allowed_domains.end(), domain) != allowed_domains.end();
}

std::variant<SsoStarted, LoginFailure> start_sso(const IdentityContext& ctx, std::string_view slug_text,
                                                 const std::string& idp_id, const std::optional<std::string>& return_to) {
  const std::string slug = unicode_lower(slug_text);
  auto failure = [&](std::optional<std::string> s, std::string_view code) {
    return LoginFailure::for_organisation(std::move(s), code);
  };
  auto path = safe_return_path(return_to ? std::optional<std::string_view>(*return_to) : std::nullopt);
  if (!path) return failure(slug, "invalid_return_to");
  auto organisation = ctx.stores->organisation_store->get_organisation_by_slug(normalise_identifier(slug));
  if (!organisation) return failure(slug, "sso_failed");
  if (!*organisation) return failure(std::nullopt, "organisation_not_found");
  const auto& idps = (*organisation)->login_config.identity_providers;
  auto idp = std::find_if(idps.begin(), idps.end(), [&](const store::IdpRecord& r) { return r.id == idp_id; });
  if (idp == idps.end()) return failure(slug, "sso_provider_not_found");
  auto flow = new_login_flow((*organisation)->id, *path, ctx.now().unix_seconds());
  flow.idp_id = idp->id;
  const std::string token = random_url_token();
  if (!save_login_flow(ctx, token, flow)) return failure(slug, "sso_failed");
  const std::string success = ctx.settings.public_address + "/api/v1/auth/sso/intent";
  auto url = ctx.provider->start_idp_intent(idp->issuer_idp_id, success, success + "?error=sso_denied");
  if (!url) return failure(slug, "sso_failed");
  return SsoStarted{*url, token};
}

SsoCallbackOutcome complete_sso_intent(const IdentityContext& ctx, const std::optional<std::string>& flow_token,
                                       const SsoCallbackQuery& query) {
  auto loaded = load_login_flow(ctx, flow_token);
  if (!loaded || !*loaded || !(*loaded)->idp_id) return LoginFailure::for_organisation(std::nullopt, "sso_state_invalid");
  LoginFlow flow = std::move(**loaded);
  auto organisation = ctx.stores->organisation_store->get_organisation(flow.organisation_id);
  if (!organisation || !*organisation) return LoginFailure::for_organisation(std::nullopt, "sso_failed");
  const store::OrganisationRecord& org = **organisation;
  auto failure = [&](std::string_view code) -> SsoCallbackOutcome { return LoginFailure::for_organisation(org.slug, code); };
  if (query.error) return failure("sso_denied");
  if (!query.id || !query.token) return failure("sso_failed");
  const auto& idps = org.login_config.identity_providers;
  auto idp = std::find_if(idps.begin(), idps.end(), [&](const store::IdpRecord& r) { return r.id == *flow.idp_id; });
  if (idp == idps.end()) return failure("sso_provider_not_found");
  auto intent = ctx.provider->retrieve_idp_intent(*query.id, *query.token);
  if (!intent || intent->idp_id != idp->issuer_idp_id) return failure("sso_failed");

  std::optional<store::UserRecord> person;
  if (intent->linked_subject) {
    person = find_issuer_user(ctx, org.id, *intent->linked_subject);
    if (!person) return failure("user_not_found");
    if (person->status == store::UserStatus::kDeactivated) return failure("user_deactivated");
  } else {
    if (!intent->email || !email_trusted(*idp, intent->email_verified)) return failure("sso_email_unverified");
    auto valid = parse_email_address(*intent->email);
    if (!valid) return failure("sso_email_unverified");
    auto found = ctx.stores->user_store->find_user_by_email(org.id, valid->lower);
    if (!found) return failure("sso_failed");
    if (*found) {
      person = std::move(**found);
      if (person->status == store::UserStatus::kDeactivated) return failure("user_deactivated");
      // Linking an existing account needs proof beyond the address: an Entra tenant's own
      // domain. Directory provisioning is the other proof, once the directory can be asked.
      if (!entra_domain_allowed(idp->kind, org.login_config.allowed_domains, valid->lower)) {
        return failure("sso_account_not_linked");
      }
      if (!person->identity) return failure("sso_account_not_linked");
      if (idp->kind == store::IdpKind::kEntra) {
        auto links = ctx.provider->list_idp_links(person->identity->subject, intent->idp_id);
        if (!links) return failure("sso_failed");
        if (*links) return failure("sso_account_not_linked");
      }
      if (!ctx.provider->link_idp_account(person->identity->subject, *intent)) return failure("sso_failed");
    } else {
      if (!org.login_config.jit_provisioning) return failure("user_not_found");
      const auto domain = domain_of(valid->lower);
      const auto& allowed = org.login_config.allowed_domains;
      const bool domain_ok = allowed.empty() ? idp->kind != store::IdpKind::kEntra
                                             : std::find(allowed.begin(), allowed.end(), domain) != allowed.end();
      if (!domain_ok) return failure("domain_not_allowed");
      person = provision_sso_user(ctx, org, *intent, valid->address);
      if (!person) return failure("sso_failed");
    }
  }
  if (!person->identity) return failure("sso_failed");
  auto session = ctx.provider->create_intent_session(person->identity->subject, *query.id, *query.token);
  if (!session) return failure("sso_failed");
  flow.session = *session;
  auto outcome = complete_login(ctx, org, *person, std::move(flow), flow_token);
  if (!outcome) {
    spdlog::info("a single sign-on ended at login completion: {}", auth_error_text(outcome.error()));
    return failure("sso_failed");
  }
  return SsoCompleted{org.slug, std::move(*outcome)};
}

}  // namespace ruk::identity
