#include "ruk/core/domain/space_identity.hpp"

#include "ruk/base/ids.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/keys/service_identities.hpp"
#include "ruk/core/store/service_identity_store.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "ruk/events/v1/access.pb.h"

namespace ruk::domain {

std::string workspace_identity_lease_name(std::string_view organisation_id, std::string_view workspace_id) {
  return "workspace_identity:" + std::string(organisation_id) + ":" + std::string(workspace_id);
}

bool is_space_identity(const store::ServiceIdentityRecord& identity) {
  return identity.workspace_id.has_value() && !identity.share_link_id.has_value();
}

SpaceResult<std::optional<store::ServiceIdentityRecord>> find_space_identity(const SpaceServices& services,
                                                                             const std::string& organisation_id,
                                                                             const std::string& workspace_id) {
  auto identities =
      RUK_TRY(from_store(services.stores.service_identity_store->list_service_identities(organisation_id)));
  for (auto& identity : identities) {
    if (is_space_identity(identity) && *identity.workspace_id == workspace_id &&
        identity.status != store::ServiceIdentityStatus::kDeleted) {
      return std::optional(std::move(identity));
    }
  }
  return std::optional<store::ServiceIdentityRecord>();
}

SpaceResult<void> ensure_identity_space_access(const SpaceServices& services,
                                               const store::ServiceIdentityRecord& identity) {
  if (!is_space_identity(identity)) return {};
  const std::string& workspace_id = *identity.workspace_id;
  auto member = RUK_TRY(from_store(
      services.stores.workspace_store->get_member(identity.organisation_id, workspace_id, identity.id)));
  if (member && member->workspace_role == store::WorkspaceRole::kEditor) return {};

  const Instant now = services.now();
  store::WorkspaceMemberRecord record;
  record.organisation_id = identity.organisation_id;
  record.workspace_id = workspace_id;
  record.user_id = identity.id;
  record.workspace_role = store::WorkspaceRole::kEditor;
  record.joined_via = store::JoinedVia::kAdded;
  record.member_type = store::MemberType::kServiceIdentity;
  record.joined_at = member ? member->joined_at : now;
  record.updated_at = now;
  events::v1::ServiceIdentityWorkspaceAccessChanged message;
  message.set_service_identity_id(identity.id);
  message.set_workspace_role("editor");
  if (member) message.set_previous_workspace_role(std::string(store::to_text(member->workspace_role)));
  const auto event = events::build_event_envelope(
      std::nullopt, identity.organisation_id, workspace_id,
      events::Payload::of<events::PayloadKind::service_identity_workspace_access_changed>(std::move(message)));
  return from_store(services.stores.workspace_store->put_member(std::span(&record, 1), std::span(&event, 1), {}));
}

namespace {

SpaceResult<store::ServiceIdentityRecord> create_space_identity(const SpaceServices& services,
                                                                const store::WorkspaceRecord& space) {
  if (auto found = RUK_TRY(find_space_identity(services, space.organisation_id, space.id))) {
    RUK_CHECK(ensure_identity_space_access(services, *found));
    return std::move(*found);
  }
  const Instant now = services.now();
  store::ServiceIdentityRecord identity;
  identity.organisation_id = space.organisation_id;
  identity.id = new_uuid_v7_string();
  identity.name = keys::flows_display_name(space.name);
  identity.workspace_id = space.id;
  identity.created_at = now;
  identity.updated_at = now;
  events::v1::ServiceIdentityCreated message;
  message.set_service_identity_id(identity.id);
  const auto event = events::build_event_envelope(
      std::nullopt, space.organisation_id, std::nullopt,
      events::Payload::of<events::PayloadKind::service_identity_created>(std::move(message)));
  RUK_CHECK(from_store(services.stores.service_identity_store->create_service_identity(identity, std::span(&event, 1))));
  RUK_CHECK(ensure_identity_space_access(services, identity));
  return identity;
}

}  // namespace

SpaceResult<store::ServiceIdentityRecord> ensure_space_identity(const SpaceServices& services,
                                                               const store::WorkspaceRecord& space) {
  if (RUK_TRY(services.neighbours->get_share_space(space.organisation_id, space.id))) {
    return fail(SpaceError::refused(409, "share_workspace",
                                    "a shared app's space runs only its app, as its link identity"));
  }
  if (auto found = RUK_TRY(find_space_identity(services, space.organisation_id, space.id))) {
    RUK_CHECK(ensure_identity_space_access(services, *found));
    return std::move(*found);
  }
  auto lease = RUK_TRY(from_store(acquire_lease_with_retry(services.stores.lease_store,
                                                           workspace_identity_lease_name(space.organisation_id, space.id),
                                                           kWorkspaceIdentityLeaseTtl, services.lease_retry)));
  if (!lease) {
    return fail(SpaceError::refused(409, "identity_change_in_progress",
                                    "someone else is creating this space's identity; try again"));
  }
  auto outcome = create_space_identity(services, space);
  lease->release();  // a failed release runs out after 30 seconds
  return outcome;
}

SpaceResult<std::string> service_identity_display_name(const SpaceServices& services,
                                                       const store::ServiceIdentityRecord& identity,
                                                       const store::RetryClock& retry) {
  if (!is_space_identity(identity)) return identity.name;
  auto space = RUK_TRY(from_store(store::read_with_transient_retry(
      [&] { return services.stores.workspace_store->get_workspace(identity.organisation_id, *identity.workspace_id); },
      retry)));
  if (!space) return identity.name;
  return keys::flows_display_name(space->name);
}

}  // namespace ruk::domain
