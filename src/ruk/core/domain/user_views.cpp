#include "ruk/core/domain/user_views.hpp"

#include "ruk/core/domain/images.hpp"
#include "ruk/core/domain/users.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/events/v1/access.pb.h"

namespace ruk::domain {

SpaceResult<store::UserRecord> require_user(const SpaceServices& services, const std::string& organisation_id,
                                            const std::string& user_id) {
  auto user = RUK_TRY(from_store(services.stores.user_store->get_user(organisation_id, user_id)));
  if (!user) return fail(SpaceError::not_found("user"));
  return std::move(*user);
}

UserView user_view_from_record(const store::UserRecord& user, const SpaceSettings& settings) {
  UserView view;
  view.id = user.id;
  view.organisation_id = user.organisation_id;
  view.email = user.email;
  view.display_name = user.display_name;
  view.role = user.role;
  view.status = user.status;
  if (user.avatar) {
    view.avatar_url = asset_url(settings, AssetKind::kAvatars, user.organisation_id, *user.avatar);
  } else {
    view.avatar_url = user.avatar_url;
  }
  view.last_login_at = user.last_login_at;
  view.created_at = user.created_at;
  view.updated_at = user.updated_at;
  view.invite_sent_at = user.invite_sent_at;
  if (user.locale) view.locale = parse_locale(*user.locale);
  return view;
}

SpaceResult<UserView> user_view_with_scim_flags(const SpaceServices& services, const store::UserRecord& user) {
  auto scim = RUK_TRY(services.neighbours->get_provisioning_state(user.organisation_id, user.id));
  UserView view = user_view_from_record(user, services.settings);
  if (scim && !scim->erasure_pending) {
    view.scim_managed = true;
    view.deprovisioned_by_scim = user.status == store::UserStatus::kDeactivated && scim->deprovisioned;
  }
  return view;
}

store::OutboxEvent publish_new_user_event(std::optional<std::string_view> actor, const store::UserRecord& user) {
  events::v1::UserCreated message;
  message.set_user_id(user.id);
  message.set_email(user.email);
  message.set_display_name(user.display_name);
  message.set_role(std::string(store::to_text(user.role)));
  message.set_status(std::string(store::to_text(user.status)));
  return events::build_event_envelope(actor, user.organisation_id, std::nullopt,
                                      events::Payload::of<events::PayloadKind::user_created>(std::move(message)));
}

store::OutboxEvent publish_user_invited_event(std::optional<std::string_view> actor, const store::UserRecord& user) {
  events::v1::UserInvited message;
  message.set_user_id(user.id);
  message.set_role(std::string(store::to_text(user.role)));
  return events::build_event_envelope(actor, user.organisation_id, std::nullopt,
                                      events::Payload::of<events::PayloadKind::user_invited>(std::move(message)));
}

store::OutboxEvent user_updated_event(std::optional<std::string_view> actor, const store::UserRecord& user,
                                      std::span<const std::string> changed_fields) {
  events::v1::UserUpdated message;
  message.set_user_id(user.id);
  for (const auto& field : changed_fields) message.add_changed_fields(field);
  message.set_role(std::string(store::to_text(user.role)));
  message.set_status(std::string(store::to_text(user.status)));
  return events::build_event_envelope(actor, user.organisation_id, std::nullopt,
                                      events::Payload::of<events::PayloadKind::user_updated>(std::move(message)));
}

SpaceError user_change_store_error(const store::StoreError& error) {
  if (error.is_conflict(store::StoreConflict::kLastOwner)) {
    return SpaceError::refused(409, "last_owner", "the organisation must keep at least one active owner");
  }
  if (error.is_conflict(store::StoreConflict::kUserChanged)) {
    return SpaceError::refused(409, "user_changed", "the user was changed at the same time; reload and try again");
  }
  return SpaceError::from_store(error);
}

}  // namespace ruk::domain
