#include "ruk/core/domain/people_admin.hpp"

#include "ruk/core/domain/organisations.hpp"
#include "ruk/core/domain/user_views.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/session_store.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/events/v1/access.pb.h"

namespace ruk::domain {

namespace {

// An identity call whose not-found means the work is already done.
SpaceResult<void> ignore_identity_not_found(identity::IdStatus status) {
  if (!status && status.error().kind != identity::IdentityError::Kind::kNotFound) {
    return fail(SpaceError::identity(std::move(status).error()));
  }
  return {};
}

SpaceError not_invited() {
  return SpaceError::refused(409, "not_invited", "this user has already accepted their invitation");
}

}  // namespace

SpaceResult<UserView> load_user_view(const SpaceServices& services, const Caller& caller,
                                     const std::string& organisation_id, const std::string& user_id) {
  RUK_CHECK(require_path_organisation(caller, organisation_id));
  return user_view_with_scim_flags(services, RUK_TRY(require_user(services, organisation_id, user_id)));
}

SpaceResult<void> resend_invitation(const SpaceServices& services, const Caller& caller,
                                    const std::string& organisation_id, const std::string& user_id) {
  if (!services.capabilities().members) {
    return fail(SpaceError::identity(identity::IdentityError::unsupported("adding people")));
  }
  const InvitedUser invited = RUK_TRY(require_invited_user(services, caller, organisation_id, user_id));
  RUK_CHECK(services.neighbours->ensure_email_available());
  if (invited.user.identity && services.capabilities().user_management) {
    if (auto renewed = services.identity->resend_invite(invited.user.identity->subject); !renewed) {
      return fail(SpaceError::identity(std::move(renewed).error()));
    }
  }
  // The provider renews the invitation itself and hands out no code, so the e-mail points to the
  // organisation's sign-in page.
  const std::optional<std::string> code;

  for (int attempt = 0; attempt < kResendAttempts; ++attempt) {
    const auto read = RUK_TRY(from_store(services.stores.user_store->get_user(organisation_id, user_id)));
    if (!read) return fail(SpaceError::not_found("user"));
    if (read->status != store::UserStatus::kInvited) return fail(not_invited());
    store::UserRecord next = *read;
    next.invite_sent_at = services.now();
    next.updated_at = *next.invite_sent_at;
    store::OutboxEvent invited_event = publish_user_invited_event(caller.user_id(), next);
    store::OutboxEvent email = RUK_TRY(build_invite_email(services, caller, invited.organisation, next, code));
    const store::OutboxEvent events[] = {std::move(invited_event), std::move(email)};
    auto written = services.stores.user_store->update_user(*read, next, events);
    if (written) return {};
    if (!written.error().is_conflict(store::StoreConflict::kUserChanged)) {
      return fail(user_change_store_error(written.error()));
    }
  }
  return fail(SpaceError::refused(409, "user_changed", "the user was changed at the same time; reload and try again"));
}

SpaceResult<void> revoke_invitation(const SpaceServices& services, const Caller& caller,
                                    const std::string& organisation_id, const std::string& user_id) {
  const InvitedUser invited = RUK_TRY(require_invited_user(services, caller, organisation_id, user_id));
  if (RUK_TRY(services.neighbours->find_scim_user(organisation_id, user_id))) {
    return fail(
        SpaceError::refused(409, "managed_by_scim", "SCIM provisions this person; remove them in the identity provider"));
  }
  if (invited.user.identity && services.capabilities().user_management) {
    RUK_CHECK(ignore_identity_not_found(services.identity->delete_identity_user(invited.user.identity->subject)));
  }
  events::v1::UserInviteRevoked message;
  message.set_user_id(user_id);
  const store::OutboxEvent event = events::build_event_envelope(
      caller.user_id(), organisation_id, std::nullopt,
      events::Payload::of<events::PayloadKind::user_invite_revoked>(std::move(message)));
  return from_store(services.stores.user_store->delete_user(invited.user, std::span(&event, 1)));
}

SpaceResult<PasswordResetTarget> load_password_reset_target(const SpaceServices& services, const Caller& caller,
                                                    const std::string& organisation_id, const std::string& user_id) {
  RUK_CHECK(require_organisation_admin(caller, organisation_id));
  auto user = RUK_TRY(require_user(services, organisation_id, user_id));
  if (user.role == store::Role::kOwner && !caller.owner_level()) {
    return fail(SpaceError::refused(403, "forbidden", "only owners can reset an owner's password"));
  }
  if (user.status == store::UserStatus::kDeactivated) {
    return fail(
        SpaceError::refused(409, "user_deactivated", "reactivate the user before resetting their password"));
  }
  auto organisation = RUK_TRY(require_organisation(services, organisation_id));
  return PasswordResetTarget{std::move(organisation), std::move(user)};
}

SpaceResult<void> reset_second_factors(const SpaceServices& services, const Caller& caller,
                                       const std::string& organisation_id, const std::string& user_id) {
  RUK_CHECK(require_organisation_admin(caller, organisation_id));
  const identity::Capabilities capabilities = services.capabilities();
  if (!capabilities.totp && !capabilities.passkeys) {
    return fail(SpaceError::identity(identity::IdentityError::unsupported("MFA")));
  }
  const auto user = RUK_TRY(require_user(services, organisation_id, user_id));
  if (user.role == store::Role::kOwner && !caller.owner_level()) {
    return fail(SpaceError::refused(403, "forbidden", "only owners can reset an owner's second factors"));
  }
  if (user.status == store::UserStatus::kDeactivated) {
    return fail(SpaceError::refused(409, "user_deactivated",
                                    "reactivate the user before resetting their second factors"));
  }
  if (!user.identity) return fail(SpaceError::refused(409, "no_identity", "this user has not signed in yet"));
  RUK_CHECK(require_step_up(caller));

  events::v1::SecondFactorsReset message;
  message.set_user_id(user_id);
  message.set_reset_by(caller.user_id());
  const store::OutboxEvent event = events::build_event_envelope(
      caller.user_id(), organisation_id, std::nullopt,
      events::Payload::of<events::PayloadKind::user_second_factors_reset>(std::move(message)));
  RUK_CHECK(from_store(services.stores.outbox_store->append_outbox(std::span(&event, 1))));
  RUK_CHECK(from_store(services.stores.session_store->delete_user_sessions(organisation_id, user_id, std::nullopt)));

  const std::string& subject = user.identity->subject;
  auto factors = services.identity->mfa_status(subject);
  if (!factors) return fail(SpaceError::identity(std::move(factors).error()));
  RUK_CHECK(ignore_identity_not_found(services.identity->remove_totp(subject)));
  for (const auto& passkey : factors->passkeys) {
    RUK_CHECK(ignore_identity_not_found(services.identity->remove_passkey(subject, passkey.id)));
  }
  return {};
}

}  // namespace ruk::domain
