#include "ruk/core/keys/identity_spaces.hpp"

#include <algorithm>

#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/keys/service_identities.hpp"
#include "ruk/core/keys/service_identity_service.hpp"
#include "ruk/core/store/transient_retry.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "ruk/events/v1/access.pb.h"

namespace ruk::keys {
namespace {

constexpr auto kAccessChanged = events::PayloadKind::service_identity_workspace_access_changed;

// `role` empty: the access ended; `previous` empty: there was none.
store::OutboxEvent access_changed(std::string_view actor, const std::string& organisation_id,
                                  const std::string& space_id, const std::string& identity_id, std::string role,
                                  std::string previous, Instant at) {
  events::PayloadMessage<kAccessChanged> message;
  message.set_service_identity_id(identity_id);
  message.set_workspace_role(std::move(role));
  message.set_previous_workspace_role(std::move(previous));
  return events::build_event_envelope_at(actor, organisation_id, space_id,
                                         events::Payload::of<kAccessChanged>(std::move(message)), at);
}

Result<std::optional<store::WorkspaceRecord>, KeysError> live_space(store::WorkspaceStore& spaces,
                                                                    const std::string& organisation_id,
                                                                    const std::string& space_id) {
  auto space = store::read_with_transient_retry([&] { return spaces.get_workspace(organisation_id, space_id); });
  if (!space) return fail(KeysError(std::move(space).error()));
  if (!*space || (*space)->deletion) return std::optional<store::WorkspaceRecord>();
  return std::move(*space);
}

// An identity whose spaces are set by hand: one that a space manages is refused.
Result<ServiceIdentityRecord, KeysError> unmanaged_identity(store::ServiceIdentityStore& identities,
                                                            const std::string& organisation_id,
                                                            const std::string& identity_id) {
  ServiceIdentityRecord identity = RUK_TRY(require_service_identity(identities, organisation_id, identity_id));
  if (identity.workspace_id) {
    return fail(KeysError(Refusal{Refusal::Kind::kManagedIdentity, std::string(kManagedBySpaceMessage), std::nullopt}));
  }
  return identity;
}

KeysError not_found(std::string message) {
  return KeysError(Refusal{Refusal::Kind::kNotFound, std::move(message), std::nullopt});
}

}  // namespace

Result<std::vector<IdentitySpace>, KeysError> list_identity_spaces(const IdentitySpaceStores& stores,
                                                                 const std::string& organisation_id,
                                                                 const std::string& identity_id) {
  ServiceIdentityRecord identity = RUK_TRY(require_service_identity(stores.identities, organisation_id, identity_id));
  auto memberships = stores.spaces.list_user_memberships(organisation_id, identity.id);
  if (!memberships) return fail(KeysError(std::move(memberships).error()));
  std::vector<IdentitySpace> out;
  for (const store::WorkspaceMemberRecord& m : *memberships) {
    auto space = RUK_TRY(live_space(stores.spaces, organisation_id, m.workspace_id));
    if (!space) continue;
    out.push_back(IdentitySpace{m.workspace_id, space->name, m.workspace_role, m.joined_at});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const IdentitySpace& a, const IdentitySpace& b) { return a.workspace_name < b.workspace_name; });
  return out;
}

Result<IdentitySpace, KeysError> set_identity_space(const IdentitySpaceStores& stores, std::string_view actor_user_id,
                                                   const std::string& organisation_id, const std::string& identity_id,
                                                   const std::string& space_id, store::WorkspaceRole role) {
  ServiceIdentityRecord identity = RUK_TRY(unmanaged_identity(stores.identities, organisation_id, identity_id));
  auto space = RUK_TRY(live_space(stores.spaces, organisation_id, space_id));
  if (!space) return fail(not_found("space not found"));
  auto stored = stores.spaces.get_member(organisation_id, space_id, identity.id);
  if (!stored) return fail(KeysError(std::move(stored).error()));
  if (*stored && (*stored)->workspace_role == role) {
    return IdentitySpace{space_id, space->name, role, (*stored)->joined_at};
  }
  const Instant now = stores.clock.now().truncated_to_millis();
  store::WorkspaceMemberRecord m;
  if (*stored) {
    m = **stored;
  } else {
    m.organisation_id = organisation_id;
    m.workspace_id = space_id;
    m.user_id = identity.id;
    m.joined_via = store::JoinedVia::kAdded;
    m.added_by = std::string(actor_user_id);
    m.joined_at = now;
  }
  m.workspace_role = role;
  m.updated_at = now;
  m.member_type = store::MemberType::kServiceIdentity;
  const std::string previous = *stored ? std::string(store::to_text((*stored)->workspace_role)) : std::string();
  const auto event = access_changed(actor_user_id, organisation_id, space_id, identity.id,
                                    std::string(store::to_text(role)), previous, now);
  auto written = stores.spaces.put_member(std::span(&m, 1), std::span(&event, 1), {});
  if (!written) return fail(KeysError(std::move(written).error()));
  return IdentitySpace{space_id, space->name, role, m.joined_at};
}

Result<void, KeysError> remove_identity_space(const IdentitySpaceStores& stores, std::string_view actor_user_id,
                                             const std::string& organisation_id, const std::string& identity_id,
                                             const std::string& space_id) {
  ServiceIdentityRecord identity = RUK_TRY(unmanaged_identity(stores.identities, organisation_id, identity_id));
  auto stored = stores.spaces.get_member(organisation_id, space_id, identity.id);
  if (!stored) return fail(KeysError(std::move(stored).error()));
  if (!*stored) return fail(not_found("space access not found"));
  const auto event = access_changed(actor_user_id, organisation_id, space_id, identity.id, std::string(),
                                    std::string(store::to_text((*stored)->workspace_role)), stores.clock.now());
  auto removed = stores.spaces.remove_member(organisation_id, space_id, identity.id, std::span(&event, 1));
  if (!removed) return fail(KeysError(std::move(removed).error()));
  return {};
}

store::StoreResult<void> leave_identity_spaces(store::WorkspaceStore& spaces, const ServiceIdentityRecord& identity,
                                               std::string_view actor_user_id, const Clock& clock) {
  auto memberships = spaces.list_user_memberships(identity.organisation_id, identity.id);
  if (!memberships) return fail(std::move(memberships).error());
  for (const store::WorkspaceMemberRecord& m : *memberships) {
    const auto event = access_changed(actor_user_id, identity.organisation_id, m.workspace_id, identity.id,
                                      std::string(), std::string(store::to_text(m.workspace_role)), clock.now());
    auto removed = spaces.remove_member(identity.organisation_id, m.workspace_id, identity.id, std::span(&event, 1));
    if (!removed) return fail(std::move(removed).error());
  }
  return {};
}

}  // namespace ruk::keys
