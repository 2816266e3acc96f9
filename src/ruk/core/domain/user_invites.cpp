#include "ruk/core/domain/user_invites.hpp"

#include "ruk/base/form_urlencoded.hpp"
#include "ruk/core/domain/default_spaces.hpp"
#include "ruk/core/domain/login_policy.hpp"
#include "ruk/core/domain/organisations.hpp"
#include "ruk/core/domain/text_checks.hpp"
#include "ruk/core/domain/users.hpp"
#include "ruk/core/store/user_store.hpp"

namespace ruk::domain {

namespace {

SpaceError email_taken() {
  return SpaceError::refused(409, "email_taken", "a user with this email already exists in the organisation");
}

// Everything after the identity was created at the provider; on failure the caller removes it.
SpaceResult<store::UserRecord> store_invited_user(const SpaceServices& services, const Caller& caller,
                                                  const store::OrganisationRecord& organisation,
                                                  const ValidEmail& email, const std::string& display_name,
                                                  const CreateUser& request, store::Locale locale,
                                                  const std::optional<store::UserIdentity>& identity) {
  const Instant now = services.now();
  store::UserRecord user = new_user_record(organisation.id, email.email, display_name, request.role, identity, now);
  user.status = store::UserStatus::kInvited;
  user.locale = std::string(store::to_text(locale));
  user.invite_sent_at = now;
  std::vector<store::OutboxEvent> events;
  events.push_back(publish_new_user_event(caller.user_id(), user));
  events.push_back(publish_user_invited_event(caller.user_id(), user));
  // The provider answers no invitation code, so the e-mail points to the sign-in page.
  events.push_back(RUK_TRY(build_invite_email(services, caller, organisation, user, std::nullopt)));
  auto created = services.stores.user_store->create_user(user, events);
  if (!created) {
    if (created.error().is_conflict()) return fail(email_taken());
    return fail(SpaceError::from_store(std::move(created).error()));
  }
  return user;
}

}  // namespace

SpaceResult<UserView> create_invited_user(const SpaceServices& services, const Caller& caller,
                                          const std::string& organisation_id, const CreateUser& request) {
  const auto organisation = RUK_TRY(require_organisation(services, organisation_id));
  if (request.role == store::Role::kOwner && !caller.owner_level()) {
    return fail(SpaceError::refused(403, "forbidden", "only owners can add owners"));
  }
  const ValidEmail email = RUK_TRY(validate_email(request.email));
  const std::string display_name = RUK_TRY(validate_text_field("display_name", request.display_name, kUserDisplayNameMax));
  const store::Locale locale = normalize_locale(request.locale);
  RUK_CHECK(services.neighbours->ensure_email_available());
  if (RUK_TRY(from_store(services.stores.user_store->find_user_by_email(organisation_id, email.lower)))) {
    return fail(email_taken());
  }

  std::optional<store::UserIdentity> identity;
  if (services.capabilities().user_management) {
    const std::string issuer_organisation = RUK_TRY(require_issuer_organisation(services, organisation));
    auto subject = services.identity->create_identity_user(
        issuer_organisation, identity::NewIdpUser{email.email, display_name, std::string(store::to_text(locale))});
    if (!subject) return fail(SpaceError::identity(std::move(subject).error()));
    identity = store::UserIdentity{services.settings.identity_issuer, std::move(*subject)};
  }

  auto stored = store_invited_user(services, caller, organisation, email, display_name, request, locale, identity);
  if (!stored) {
    if (identity) (void)services.identity->delete_identity_user(identity->subject);
    return fail(std::move(stored).error());
  }
  join_default_spaces(services, *stored);
  return user_view_from_record(*stored, services.settings);
}

SpaceResult<store::OutboxEvent> build_invite_email(const SpaceServices& services, const Caller& caller,
                                                   const store::OrganisationRecord& organisation,
                                                   const store::UserRecord& user,
                                                   const std::optional<std::string>& invitation_code) {
  EmailRequest email;
  email.recipient = user;
  email.vars["inviter_name"] = caller.user.display_name;
  email.vars["role"] = std::string(store::to_text(user.role));
  const std::string& origin = services.settings.app_base;
  if (invitation_code) {
    email.template_name = "invite";
    email.vars["invite_url"] = origin + "/invite/" + organisation.slug + "?user=" + user.id +
                               "&code=" + form_urlencode(*invitation_code);
    email.dates["expires_at"] = services.now().plus(kInvitationLifetime);
  } else {
    email.template_name = "invite-external-idp";
    email.vars["sign_in_url"] = origin + "/login/" + organisation.slug;
  }
  return services.neighbours->request_email(caller.user_id(), organisation.id, email);
}

SpaceResult<InvitedUser> require_invited_user(const SpaceServices& services, const Caller& caller,
                                              const std::string& organisation_id, const std::string& user_id) {
  RUK_CHECK(require_organisation_admin(caller, organisation_id));
  auto organisation = RUK_TRY(require_organisation(services, organisation_id));
  auto user = RUK_TRY(require_user(services, organisation_id, user_id));
  if (user.status != store::UserStatus::kInvited) {
    return fail(SpaceError::refused(409, "not_invited", "this user has already accepted their invitation"));
  }
  if (user.role == store::Role::kOwner && !caller.owner_level()) {
    return fail(SpaceError::refused(403, "forbidden", "only owners can manage owners"));
  }
  return InvitedUser{std::move(organisation), std::move(user)};
}

}  // namespace ruk::domain
