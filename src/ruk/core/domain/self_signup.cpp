#include "ruk/core/domain/self_signup.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#include "ruk/base/form_urlencoded.hpp"
#include "ruk/base/ids.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/domain/default_spaces.hpp"
#include "ruk/core/domain/organisation_admin.hpp"
#include "ruk/core/domain/text_checks.hpp"
#include "ruk/core/domain/user_views.hpp"
#include "ruk/core/domain/users.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/identity/sign_in_text.hpp"
#include "ruk/core/store/login_attempt_store.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/scim_store.hpp"

namespace ruk::domain {

namespace {

constexpr std::size_t kNameMax = 80;
constexpr std::size_t kOrganisationNameMin = 2;
constexpr std::size_t kLongestDomain = 253;
constexpr auto kVerificationLifetime = std::chrono::seconds(3600);

std::string locale_word(store::Locale locale) {
  return std::string(store::EnumWords<store::Locale>::kWords[static_cast<std::size_t>(locale)]);
}

// 403 "work_email_restricted" when an organisation that verified the address's domain keeps its
// members from creating organisations; an address whose domain isn't one is not checked.
SpaceResult<void> check_work_address(const SpaceServices& services, std::string_view email_lower) {
  const auto at = email_lower.rfind('@');
  const auto domain = normalize_domain(email_lower.substr(at == std::string_view::npos ? 0 : at + 1));
  if (!domain) return {};
  const auto holders = RUK_TRY(from_store(services.stores.scim_store->find_verified_domain_organisations(*domain)));
  for (const auto& organisation_id : holders) {
    const auto policy = RUK_TRY(from_store(services.stores.scim_store->get_scim_config(organisation_id)));
    if (policy && !policy->members_can_create_organisations) {
      return fail(SpaceError::refused(403, "work_email_restricted",
                                      "your organisation doesn't allow creating other organisations with your work "
                                      "email"));
    }
  }
  return {};
}

}  // namespace

SpaceResult<std::string> check_signup_slug(std::string_view text) {
  auto slug = identity::normalise_slug(text);
  if (slug) return std::move(*slug);
  if (slug.error() == identity::SlugProblem::kReserved) {
    return fail(SpaceError::refused(422, "slug_reserved", "this slug is reserved"));
  }
  return fail(SpaceError::refused(422, "invalid_slug",
                                  "slug must be 3-40 lowercase letters, digits or '-', not starting or ending with '-'"));
}

std::optional<std::string> normalize_domain(std::string_view text) {
  std::string domain = unicode_lower(trim_unicode_whitespace(text));
  if (!domain.empty() && domain.back() == '.') domain.pop_back();
  if (domain.empty() || domain.size() > kLongestDomain || domain.find('.') == std::string::npos) return std::nullopt;
  std::size_t start = 0;
  while (start <= domain.size()) {
    const std::size_t dot = std::min(domain.find('.', start), domain.size());
    const std::string_view label = std::string_view(domain).substr(start, dot - start);
    const bool ok = !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
                    std::all_of(label.begin(), label.end(), [](char c) {
                      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
                    });
    if (!ok) return std::nullopt;
    start = dot + 1;
  }
  return domain;
}

SpaceResult<SignedUp> sign_up_organisation(const SpaceServices& services, const SignupSettings& settings,
                                           std::string_view client_address, const SelfSignup& request,
                                           const std::optional<store::UserRecord>& session_user) {
  if (!settings.enabled || !services.capabilities().self_serve_signup) {
    return fail(SpaceError::refused(403, "signup_disabled", "self-serve sign-up is turned off"));
  }
  const Instant now = services.now();
  const std::uint32_t attempts = RUK_TRY(from_store(services.stores.login_attempt_store->record_login_attempt(
      "signup:ip:" + std::string(client_address), kSignupWindowSeconds, now)));
  if (attempts > kSignupAttempts) {
    return fail(SpaceError::refused(429, "rate_limited", "too many attempts, try again later"));
  }
  if (!request.accept_terms) {
    return fail(SpaceError::refused(422, "terms_not_accepted", "accept the Terms to create a space"));
  }
  const std::string name = RUK_TRY(validate_text_field("organisation_name", request.organisation_name, kNameMax));
  if (count_code_points(name) < kOrganisationNameMin) {
    return fail(SpaceError::invalid("organisation_name", "too_short", "organisation_name must be at least 2 characters",
                                    {ErrorDetail{"min", std::int64_t{kOrganisationNameMin}}}));
  }
  const std::string slug = RUK_TRY(check_signup_slug(request.organisation_slug));
  const std::string display_name = RUK_TRY(validate_text_field("display_name", request.display_name, kNameMax));
  const ValidEmail email = RUK_TRY(validate_email(request.email));
  RUK_CHECK(check_work_address(services, email.lower));

  const bool verified = session_user && session_user->identity && session_user->email_lower == email.lower;
  const store::Locale locale = normalize_locale(request.locale);
  if (!verified) RUK_CHECK(services.neighbours->ensure_email_available());
  if (RUK_TRY(from_store(services.stores.organisation_store->get_organisation_by_slug(slug)))) {
    return fail(slug_taken());
  }

  const store::TermsAcceptance terms{settings.terms_version, now};
  store::OrganisationRecord organisation;
  organisation.id = new_uuid_v7_string();
  organisation.slug = slug;
  organisation.name = name;
  organisation.created_at = now;
  organisation.updated_at = now;
  organisation.user_count = 1;
  organisation.default_locale = locale;
  organisation.terms = terms;

  identity::SignUpRequest provider_request;
  provider_request.organisation_name = name;
  provider_request.organisation_id = organisation.id;
  provider_request.organisation_slug = slug;
  provider_request.owner = identity::SignUpRequest::Owner{email.email, display_name, locale_word(locale), verified};
  auto created = services.identity->sign_up(provider_request);
  if (!created) return fail(SpaceError::identity(std::move(created).error()));
  if (!created->owner_subject) {
    (void)services.identity->withdraw_sign_up(*created);
    return fail(SpaceError::internal("the identity provider answered no owner subject"));
  }
  organisation.issuer_org_id = created->issuer_org_id;

  store::UserRecord owner =
      new_user_record(organisation.id, email.email, display_name, store::Role::kOwner,
                      store::UserIdentity{services.settings.identity_issuer, *created->owner_subject}, now);
  owner.locale = locale_word(locale);
  owner.terms = terms;

  std::vector<store::OutboxEvent> events;
  events.push_back(organisation_created_event(owner.id, organisation));
  events.push_back(publish_new_user_event(owner.id, owner));
  if (!verified) {
    const std::string link = services.settings.app_base + "/signup/verify/" + slug + "?user=" + owner.id +
                             "&code=" + form_urlencode(created->email_code.value_or(""));
    auto email_event = services.neighbours->request_email(
        owner.id, organisation.id,
        EmailRequest{"email-verification", owner, {{"verify_url", link}}, {{"expires_at", now.plus(kVerificationLifetime)}}});
    if (!email_event) {
      (void)services.identity->withdraw_sign_up(*created);
      return fail(std::move(email_event).error());
    }
    events.push_back(std::move(*email_event));
  }

  auto stored = services.stores.organisation_store->create_organisation_with_owner(organisation, owner, events);
  if (!stored) {
    // Nothing of the sign-up stays: the provider's side is withdrawn, whatever it answers.
    (void)services.identity->withdraw_sign_up(*created);
    if (stored.error().is_conflict(store::StoreConflict::kTaken)) return fail(slug_taken());
    return fail(SpaceError::from_store(std::move(stored).error()));
  }
  join_default_spaces(services, owner);
  return SignedUp{std::move(organisation), std::move(owner), verified};
}

}  // namespace ruk::domain
