#include "ruk/local/owner.hpp"

#include <cstdlib>

#include "ruk/base/ids.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/domain/users.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/events/v1/access.pb.h"

namespace ruk::local {

namespace {

constexpr std::string_view kLocalIssuer = "local";
// In the reserved ".invalid" domain, so no mail can ever reach it.
constexpr std::string_view kOwnerEmail = "owner@local.invalid";
constexpr std::uint32_t kUsersPage = 100;

StartError store_failure(const store::StoreError& error) { return StartError{error.message(), {}}; }

std::vector<store::OutboxEvent> creation_events(const store::OrganisationRecord& org, const store::UserRecord& owner) {
  events::v1::OrganisationCreated created;
  created.set_organisation_id(org.id);
  created.set_slug(org.slug);
  created.set_name(org.name);
  events::v1::UserCreated user;
  user.set_user_id(owner.id);
  user.set_email(owner.email);
  user.set_display_name(owner.display_name);
  user.set_role(std::string(store::to_text(owner.role)));
  user.set_status(std::string(store::to_text(owner.status)));
  return {events::build_event_envelope(std::nullopt, org.id, std::nullopt,
                                       events::Payload::of<events::PayloadKind::organisation_created>(std::move(created))),
          events::build_event_envelope(owner.id, org.id, std::nullopt,
                                       events::Payload::of<events::PayloadKind::user_created>(std::move(user)))};
}

// The first user, in e-mail order, whose sign-in identity is the local one.
Result<std::optional<store::UserRecord>, StartError> find_owner(const domain::SpaceServices& services,
                                                                const std::string& organisation_id) {
  store::PageRequest page{std::nullopt, kUsersPage};
  for (;;) {
    auto users = services.stores.user_store->list_users_after_email(organisation_id, page, std::nullopt);
    if (!users) return fail(store_failure(users.error()));
    for (auto& user : users->items)
      if (user.identity && user.identity->issuer == kLocalIssuer) return std::optional(std::move(user));
    if (!users->next_cursor) return std::optional<store::UserRecord>();
    page.cursor = users->next_cursor;
  }
}

}  // namespace

EnvLookup process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

std::string owner_display_name(const EnvLookup& env) {
  for (auto name : {"USER", "USERNAME"}) {
    auto value = env(name);
    if (value && is_valid_utf8(*value) && !trim_unicode_whitespace(*value).empty()) return *value;
  }
  return "Me";
}

Result<LocalOwner, StartError> ensure_local_owner(const domain::SpaceServices& services, const EnvLookup& env) {
  auto existing = services.stores.organisation_store->get_organisation_by_slug(std::string(kLocalSlug));
  if (!existing) return fail(store_failure(existing.error()));

  LocalOwner owner;
  const bool created = !*existing;
  if (created) {
    const Instant now = services.clock->now();
    owner.organisation.id = new_uuid_v7_string();
    owner.organisation.slug = std::string(kLocalSlug);
    owner.organisation.name = "Local";
    owner.organisation.created_at = now;
    owner.organisation.updated_at = now;
    owner.user = domain::new_user_record(owner.organisation.id, kOwnerEmail, owner_display_name(env),
                                         store::Role::kOwner,
                                         store::UserIdentity{std::string(kLocalIssuer), new_uuid_v4_string()}, now);
    const auto events = creation_events(owner.organisation, owner.user);
    if (auto stored = services.stores.organisation_store->create_organisation_with_owner(owner.organisation,
                                                                                         owner.user, events);
        !stored)
      return fail(store_failure(stored.error()));
  } else {
    owner.organisation = std::move(**existing);
    auto found = RUK_TRY(find_owner(services, owner.organisation.id));
    if (!found) return fail(StartError{"the Local organisation has no owner", {}});
    owner.user = std::move(*found);
  }
  owner.subject = owner.user.identity->subject;

  const domain::NewMember member{owner.user.id, store::WorkspaceRole::kAdmin, store::JoinedVia::kCreated};
  auto space = domain::ensure_default_space(services, owner.organisation.id, std::span(&member, 1));
  if (!space)
    return fail(StartError::because(created ? "creating the default space" : "finding the default space",
                                    space.error().message()));
  owner.default_space_id = std::move(*space);
  return owner;
}

}  // namespace ruk::local
