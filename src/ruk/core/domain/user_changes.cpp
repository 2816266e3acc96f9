#include "ruk/core/domain/user_changes.hpp"

#include "ruk/base/log.hpp"
#include "ruk/core/domain/text_checks.hpp"
#include "ruk/core/domain/user_invites.hpp"
#include "ruk/core/domain/users.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/store/chat_store.hpp"
#include "ruk/core/store/session_store.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/events/v1/access.pb.h"

namespace ruk::domain {

namespace {

int rank(store::Role role) {
  switch (role) {
    case store::Role::kOwner:
      return 2;
    case store::Role::kAdmin:
      return 1;
    case store::Role::kMember:
      return 0;
  }
  return 0;
}

bool identity_error_is_not_found(const identity::IdentityError& error) {
  return error.kind == identity::IdentityError::Kind::kNotFound;
}

store::OutboxEvent status_event(const Caller& caller, const store::UserRecord& user, bool deactivating) {
  if (deactivating) {
    events::v1::UserDeactivated message;
    message.set_user_id(user.id);
    return events::build_event_envelope(caller.user_id(), user.organisation_id, std::nullopt,
                                        events::Payload::of<events::PayloadKind::user_deactivated>(std::move(message)));
  }
  events::v1::UserReactivated message;
  message.set_user_id(user.id);
  return events::build_event_envelope(caller.user_id(), user.organisation_id, std::nullopt,
                                      events::Payload::of<events::PayloadKind::user_reactivated>(std::move(message)));
}

// Renames the person's identity at the provider when it manages users.
SpaceResult<bool> rename_identity(const SpaceServices& services, const store::UserRecord& user,
                                  const std::string& name) {
  if (!services.capabilities().user_management || !user.identity) return false;
  auto renamed = services.identity->rename_user(user.identity->subject, name);
  if (!renamed) return fail(SpaceError::identity(std::move(renamed).error()));
  return true;
}

}  // namespace

SpaceResult<void> set_identity_enabled(const SpaceServices& services, const store::UserRecord& user, bool enabled) {
  if (!services.capabilities().user_management || !user.identity) return {};
  auto changed = services.identity->deactivate_identity_user(user.identity->subject, !enabled);
  if (!changed && !identity_error_is_not_found(changed.error())) {
    return fail(SpaceError::identity(std::move(changed).error()));
  }
  if (enabled) {
    auto followed = services.identity->end_identity_sessions(user.identity->subject);
    if (!followed && !identity_error_is_not_found(followed.error())) {
      return fail(SpaceError::identity(std::move(followed).error()));
    }
  }
  return {};
}

SpaceResult<UserView> change_user_as_admin(const SpaceServices& services, const Caller& caller,
                                           const std::string& organisation_id, const std::string& user_id,
                                           const UserChange& change) {
  RUK_CHECK(require_organisation_admin(caller, organisation_id));
  return change_user(services, caller, organisation_id, user_id, change);
}

SpaceResult<UserView> change_user(const SpaceServices& services, const Caller& caller,
                                  const std::string& organisation_id, const std::string& user_id,
                                  const UserChange& change) {
  const store::UserRecord old = RUK_TRY(require_user(services, organisation_id, user_id));
  store::UserRecord next = old;

  if (auto scim = RUK_TRY(services.neighbours->get_provisioning_state(organisation_id, user_id));
      scim && scim->erasure_pending) {
    return fail(SpaceError::refused(409, "erasure_pending", "SCIM deleted this person; their erasure is under way"));
  }
  if (change.display_name || (change.status && *change.status != old.status)) {
    if (RUK_TRY(services.neighbours->find_scim_user(organisation_id, user_id))) {
      return fail(SpaceError::refused(409, "managed_by_scim",
                                      "this person's name and status come from the identity provider through SCIM"));
    }
  }

  std::vector<std::string> changed;
  if (change.display_name) {
    next.display_name = RUK_TRY(validate_text_field("display_name", *change.display_name, kUserDisplayNameMax));
    refresh_user_search_prefixes(next);
    changed.emplace_back("display_name");
  }
  if (change.role && *change.role != next.role) {
    if ((next.role == store::Role::kOwner || *change.role == store::Role::kOwner) && !caller.owner_level()) {
      return fail(SpaceError::refused(403, "forbidden", "only owners can change an owner's role or grant ownership"));
    }
    next.role = *change.role;
    changed.emplace_back("role");
  }
  if (change.status && *change.status != next.status) {
    if (*change.status == store::UserStatus::kInvited) {
      return fail(SpaceError::invalid("status", "status_not_settable", "status can only be set to active or deactivated"));
    }
    if (next.role == store::Role::kOwner && !caller.owner_level()) {
      return fail(SpaceError::refused(403, "forbidden", "only owners can change an owner's status"));
    }
    next.status = *change.status;
    changed.emplace_back("status");
  }
  if (changed.empty()) {
    // Deactivating someone already deactivated writes nothing, but still ends any session left,
    // so that no session outlives a deactivation.
    if (change.status == store::UserStatus::kDeactivated) {
      RUK_CHECK(
          from_store(services.stores.session_store->delete_user_sessions(organisation_id, user_id, std::nullopt)));
    }
    return user_view_with_scim_flags(services, old);
  }

  const bool deactivating =
      old.status != store::UserStatus::kDeactivated && next.status == store::UserStatus::kDeactivated;
  const bool reactivating =
      old.status == store::UserStatus::kDeactivated && next.status != store::UserStatus::kDeactivated;
  if (rank(next.role) > rank(old.role) || deactivating) RUK_CHECK(require_step_up(caller));
  if (store::is_active_owner(old) && !store::is_active_owner(next)) {
    const auto owners = RUK_TRY(from_store(services.stores.user_store->count_active_owners(organisation_id)));
    if (owners <= 1) {
      return fail(SpaceError::refused(409, "last_owner", "the organisation must keep at least one active owner"));
    }
  }
  GrantPlan grants;
  if (next.role != old.role && next.role != store::Role::kOwner) {
    grants = RUK_TRY(services.neighbours->reconcile_organisation_grants(caller.user_id(), old,
                                                                        std::string(store::to_text(next.role))));
  }
  next.updated_at = services.now();
  if (deactivating) {
    RUK_CHECK(from_store(services.stores.chat_store->set_user_link_cutoff(organisation_id, user_id, next.updated_at)));
  }
  RUK_CHECK(services.neighbours->write_grant_changes(caller.user_id(), organisation_id, grants.before));

  // From here a failure undoes what was done at the provider and in the grants; the undo's own
  // failures are logged, and the failure that started it is answered.
  bool renamed = false;
  bool identity_switched = false;
  const auto undo = [&](SpaceError error) -> SpaceResult<UserView> {
    if (identity_switched) {
      if (auto back = set_identity_enabled(services, old, deactivating); !back) {
        spdlog::warn("putting back the identity of user {} failed: {}", user_id, back.error().message());
      }
    }
    if (renamed) {
      if (auto back = rename_identity(services, old, old.display_name); !back) {
        spdlog::warn("putting back the name of user {} failed: {}", user_id, back.error().message());
      }
    }
    if (auto back = services.neighbours->revert_grant_changes(caller.user_id(), organisation_id, grants.before); !back) {
      spdlog::warn("reverting the access grants of user {} failed: {}", user_id, back.error().message());
    }
    return fail(std::move(error));
  };

  if (next.display_name != old.display_name) {
    auto done = rename_identity(services, next, next.display_name);
    if (!done) return undo(std::move(done).error());
    renamed = *done;
  }
  if (deactivating || reactivating) {
    if (auto done = set_identity_enabled(services, next, reactivating); !done) return undo(std::move(done).error());
    identity_switched = true;
  }
  const store::OutboxEvent event = (deactivating || reactivating) ? status_event(caller, next, deactivating)
                                                                  : user_updated_event(caller.user_id(), next, changed);
  if (auto written = services.stores.user_store->update_user(old, next, std::span(&event, 1)); !written) {
    return undo(user_change_store_error(written.error()));
  }

  services.neighbours->notify_frontend_grants(std::span(&event, 1));
  if (deactivating) {
    RUK_CHECK(from_store(services.stores.session_store->delete_user_sessions(organisation_id, user_id, std::nullopt)));
    RUK_CHECK(services.neighbours->erase_chat_placeholders_of_user(organisation_id, user_id));
  }
  RUK_CHECK(services.neighbours->write_grant_changes(caller.user_id(), organisation_id, grants.after));
  return user_view_with_scim_flags(services, next);
}

}  // namespace ruk::domain
