#include "ruk/core/domain/space_purge.hpp"

#include <map>

#include "ruk/core/blob/blob_store.hpp"
#include "ruk/core/domain/space_access.hpp"
#include "ruk/core/domain/space_deletion.hpp"
#include "ruk/core/domain/space_identity.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/keys/identity_spaces.hpp"
#include "ruk/core/keys/service_identity_service.hpp"
#include "ruk/core/store/ask_store.hpp"
#include "ruk/core/store/channel_store.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/core/store/people_store.hpp"
#include "ruk/core/store/service_identity_store.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "ruk/events/v1/conversations.pb.h"
#include "ruk/events/v1/spaces.pb.h"

namespace ruk::domain {

namespace {

constexpr std::string_view kRootFolder = "root";
constexpr std::string_view kBuiltInAgent = "ruk";

// What one run of the purge reads and writes: the space and the count of its conversations that
// were still answering when the conversation step tried to delete them.
struct Purge {
  const SpaceServices& services;
  const store::WorkspaceRecord& space;
  std::uint32_t still_answering = 0;

  const std::string& organisation_id() const { return space.organisation_id; }
  const std::string& workspace_id() const { return space.id; }
};

SpaceResult<void> delete_blob_prefix(const SpaceServices& services, const std::string& prefix) {
  if (!services.blobs) return fail(SpaceError::internal("no blob store to delete " + prefix));
  auto deleted = services.blobs->purge_blob_prefix(prefix);
  if (!deleted) return fail(SpaceError::internal("deleting the blobs under " + prefix + " failed"));
  return {};
}

// Every user of the organisation, page by page.
template <class Visit>
SpaceResult<void> for_each_user(const SpaceServices& services, const std::string& organisation_id, Visit visit) {
  store::PageRequest page{std::nullopt, kPurgePage};
  for (;;) {
    auto users = RUK_TRY(
        from_store(services.stores.user_store->list_users_after_email(organisation_id, page, std::nullopt)));
    for (const auto& user : users.items) RUK_CHECK(visit(user));
    if (!users.next_cursor) return {};
    page.cursor = users.next_cursor;
  }
}

SpaceResult<void> check_not_shared_import(Purge& p) {
  if (RUK_TRY(shared_import_space_ids(p.services, p.organisation_id())).contains(p.workspace_id())) {
    return fail(SpaceError::refused(409, "shared_import",
                                    "the space became an import space other spaces use, so it isn't purged"));
  }
  return {};
}

SpaceResult<void> purge_app_snapshots(Purge& p) {
  RUK_CHECK(p.services.neighbours->purge_workspace_approvals(p.organisation_id(), p.workspace_id()));
  return delete_blob_prefix(p.services,
                            "orgs/" + p.organisation_id() + "/app-snapshots/" + p.workspace_id() + "/");
}

SpaceResult<void> purge_mounts(Purge& p) {
  for (const auto& mount : RUK_TRY(p.services.neighbours->list_mounts(p.organisation_id()))) {
    if (mount.workspace_id != p.workspace_id()) continue;
    auto folder = RUK_TRY(
        from_store(p.services.stores.file_store->get_folder(p.organisation_id(), p.workspace_id(), mount.folder_id)));
    if (folder) RUK_CHECK(p.services.neighbours->purge_folder_tree(*folder));
    RUK_CHECK(p.services.neighbours->forget_mount(p.organisation_id(), mount.id));
    RUK_CHECK(p.services.neighbours->remove_mount(p.organisation_id(), mount));
  }
  return {};
}

SpaceResult<void> purge_workspace_record(Purge& p, const store::WorkspaceRecord& share);

// Each share space made from the space is marked deleted (when it is not yet), purged whole and
// its record deleted; the first failure ends the step and leaves later share spaces for the next run.
SpaceResult<void> purge_share_spaces(Purge& p) {
  std::vector<store::WorkspaceRecord> shares;
  for (const auto& share : RUK_TRY(p.services.neighbours->list_share_spaces(p.organisation_id()))) {
    if (share.parent_workspace_id != p.workspace_id()) continue;
    auto record = RUK_TRY(
        from_store(p.services.stores.workspace_store->get_workspace(p.organisation_id(), share.workspace_id)));
    if (record) shares.push_back(std::move(*record));
  }
  const std::string actor = p.space.deletion ? p.space.deletion->deleted_by : std::string();
  for (auto& share : shares) {
    if (!share.deletion) {
      auto marked = RUK_TRY(mark_space_deleted(p.services, share, actor, std::nullopt, p.services.now()));
      if (!marked) return fail(SpaceError::internal("share space " + share.id + " kept changing while it was deleted"));
      share = std::move(*marked);
    }
    RUK_CHECK(purge_workspace(p.services, share));
    RUK_CHECK(purge_workspace_record(p, share));
  }
  return {};
}

// Deletes a purged share space's record with its "workspace.purged" event. A record that changed
// meanwhile is left, and the parent's purge stops, so that no share space outlives its parent.
SpaceResult<void> purge_workspace_record(Purge& p, const store::WorkspaceRecord& share) {
  const auto event = events::build_event_envelope(
      std::nullopt, share.organisation_id, share.id,
      events::Payload::of<events::PayloadKind::workspace_purged>(events::v1::WorkspacePurged()));
  if (!RUK_TRY(from_store(p.services.stores.workspace_store->delete_workspace(share, std::span(&event, 1))))) {
    return fail(SpaceError::internal("share space " + share.id + " changed before its record was deleted"));
  }
  return {};
}

SpaceResult<void> revoke_share_links(Purge& p) {
  const Instant now = p.services.now();
  for (const auto& link : RUK_TRY(p.services.neighbours->list_share_links(p.organisation_id(), p.workspace_id()))) {
    if (link.active) RUK_CHECK(p.services.neighbours->revoke_share_link(p.organisation_id(), p.workspace_id(), link.id, now));
  }
  return {};
}

SpaceResult<void> purge_asks(Purge& p) {
  store::AskStore& asks = *p.services.stores.ask_store;
  std::map<std::string, store::AskRecord> found;  // by ask id: an ask found twice is deleted once
  RUK_CHECK(for_each_user(p.services, p.organisation_id(), [&](const store::UserRecord& user) -> SpaceResult<void> {
    for (auto& ask : RUK_TRY(from_store(asks.list_person_asks(p.organisation_id(), user.id)))) {
      if (ask.workspace_id == p.workspace_id()) found.emplace(ask.id, std::move(ask));
    }
    return {};
  }));
  std::vector<std::string> agents{std::string(kBuiltInAgent)};
  for (auto& agent : RUK_TRY(p.services.neighbours->list_space_agents(p.organisation_id(), p.workspace_id()))) {
    agents.push_back(std::move(agent));
  }
  for (const auto& agent : agents) {
    for (auto& ask : RUK_TRY(from_store(asks.list_agent_asks_since(p.organisation_id(), p.workspace_id(), agent,
                                                                   Instant::from_unix_nanos(0))))) {
      // The listing is by space already; the check keeps another space's ask out whatever it answers.
      if (ask.workspace_id == p.workspace_id()) found.emplace(ask.id, std::move(ask));
    }
  }
  for (const auto& [id, ask] : found) RUK_CHECK(from_store(asks.delete_ask(ask)));
  return {};
}

SpaceResult<void> purge_conversations(Purge& p) {
  std::vector<store::ConversationRecord> conversations;
  store::PageRequest page{std::nullopt, kPurgePage};
  for (;;) {
    auto listed = RUK_TRY(
        from_store(p.services.stores.people_store->list_organisation_conversations(p.organisation_id(), page)));
    for (auto& conversation : listed.items) {
      if (conversation.workspace_id == p.workspace_id()) conversations.push_back(std::move(conversation));
    }
    if (!listed.next_cursor) break;
    page.cursor = listed.next_cursor;
  }
  for (const auto& conversation : conversations) {
    for (const auto& change_set :
         RUK_TRY(p.services.neighbours->list_conversation_change_sets(p.organisation_id(), conversation.id))) {
      RUK_CHECK(delete_blob_prefix(p.services, "sandbox-changes/orgs/" + p.organisation_id() + "/" + change_set + "/"));
    }
    RUK_CHECK(p.services.neighbours->delete_conversation_change_sets(p.organisation_id(), conversation.id));
    if (!RUK_TRY(p.services.neighbours->delete_conversation_for_purge(conversation))) ++p.still_answering;
  }
  return {};
}

SpaceResult<void> purge_channels(Purge& p) {
  for (const auto& channel :
       RUK_TRY(from_store(p.services.stores.channel_store->list_channels(p.organisation_id(), p.workspace_id())))) {
    events::v1::ChannelDeleted message;
    message.set_channel_id(channel.id);
    const auto event = events::build_event_envelope(
        std::nullopt, channel.organisation_id, channel.workspace_id,
        events::Payload::of<events::PayloadKind::channel_deleted>(std::move(message)));
    RUK_CHECK(from_store(p.services.stores.channel_store->delete_channel(channel, std::span(&event, 1))));
  }
  return {};
}

SpaceResult<void> purge_file_id(Purge& p, const std::string& file_id) {
  auto file = RUK_TRY(from_store(p.services.stores.file_store->get_file(p.organisation_id(), p.workspace_id(), file_id)));
  if (file) RUK_CHECK(p.services.neighbours->purge_file(*file));
  return {};
}

SpaceResult<void> purge_folder_id(Purge& p, const std::string& folder_id) {
  auto folder =
      RUK_TRY(from_store(p.services.stores.file_store->get_folder(p.organisation_id(), p.workspace_id(), folder_id)));
  if (folder) RUK_CHECK(p.services.neighbours->purge_folder_tree(*folder));
  return {};
}

SpaceResult<void> purge_files(Purge& p) {
  store::FileStore& files = *p.services.stores.file_store;
  // The root is listed again until it is empty: every child is purged, or its row removed when
  // its record is gone, so each pass shrinks the listing. A pass that leaves the listing as it
  // was ends the step instead of repeating it for ever.
  std::vector<store::EntryRow> previous;
  for (;;) {
    auto children = RUK_TRY(from_store(
        files.list_children(p.organisation_id(), p.workspace_id(), std::string(kRootFolder), std::nullopt, kPurgePage)));
    if (children.empty()) break;
    if (children == previous) return fail(SpaceError::internal("the root folder's entries were not removed"));
    for (const auto& child : children) {
      bool present = false;
      if (child.kind == store::EntryKind::kFile) {
        auto file = RUK_TRY(from_store(files.get_file(p.organisation_id(), p.workspace_id(), child.id)));
        if (file) RUK_CHECK(p.services.neighbours->purge_file(*file));
        present = file.has_value();
      } else {
        auto folder = RUK_TRY(from_store(files.get_folder(p.organisation_id(), p.workspace_id(), child.id)));
        if (folder) RUK_CHECK(p.services.neighbours->purge_folder_tree(*folder));
        present = folder.has_value();
      }
      if (!present) {
        const store::FileChange change = store::file_change::DeleteEntry{child};
        RUK_CHECK(from_store(files.apply_file_change(std::span(&change, 1), {})));
      }
    }
    previous = std::move(children);
  }
  RUK_CHECK(p.services.neighbours->purge_trash(p.organisation_id(), p.workspace_id()));
  for (const auto& id : RUK_TRY(from_store(files.list_folder_ids(p.organisation_id(), p.workspace_id())))) {
    RUK_CHECK(purge_folder_id(p, id));
  }
  for (const auto& id : RUK_TRY(from_store(files.list_file_ids(p.organisation_id(), p.workspace_id())))) {
    RUK_CHECK(purge_file_id(p, id));
  }
  return {};
}

SpaceResult<void> purge_app_secrets(Purge& p) {
  return for_each_user(p.services, p.organisation_id(), [&](const store::UserRecord& user) -> SpaceResult<void> {
    for (const auto& secret : RUK_TRY(p.services.neighbours->list_user_secrets(p.organisation_id(), user.id))) {
      if (secret.workspace_id != p.workspace_id()) continue;
      RUK_CHECK(p.services.neighbours->delete_app_secret(p.organisation_id(), secret, "workspace_deleted"));
    }
    return {};
  });
}

SpaceResult<void> purge_run_blobs(Purge& p) {
  const std::string scope = p.organisation_id() + "/" + p.workspace_id() + "/";
  RUK_CHECK(delete_blob_prefix(p.services, "runs/orgs/" + scope));
  return delete_blob_prefix(p.services, "apps/orgs/" + scope);
}

SpaceResult<void> purge_space_identity(Purge& p) {
  auto identity = RUK_TRY(find_space_identity(p.services, p.organisation_id(), p.workspace_id()));
  if (!identity) return {};
  store::WorkspaceStore& spaces = *p.services.stores.workspace_store;
  keys::DeletionHooks hooks;
  hooks.leave_spaces = [&](const store::ServiceIdentityRecord& record, std::string_view actor) {
    return keys::leave_identity_spaces(spaces, record, actor, *p.services.clock);
  };
  auto deleted = keys::delete_service_identity(*p.services.stores.service_identity_store, "", p.organisation_id(),
                                               identity->id, hooks, *p.services.clock);
  if (deleted) return {};
  if (const auto* store_error = std::get_if<store::StoreError>(&deleted.error())) {
    return fail(SpaceError::from_store(*store_error));
  }
  const auto* refusal = std::get_if<keys::Refusal>(&deleted.error());
  if (refusal && refusal->kind == keys::Refusal::Kind::kNotFound) return {};  // deleted meanwhile
  return fail(SpaceError::internal("the space's service identity could not be deleted"));
}

// Members go last of all; the first page is read again until it comes back empty.
SpaceResult<void> remove_all_members(Purge& p) {
  store::WorkspaceStore& spaces = *p.services.stores.workspace_store;
  std::vector<store::WorkspaceMemberRecord> previous;
  for (;;) {
    auto members = RUK_TRY(from_store(
        spaces.list_members(p.organisation_id(), p.workspace_id(), store::PageRequest{std::nullopt, kPurgePage})));
    if (members.items.empty()) return {};
    if (members.items == previous) return fail(SpaceError::internal("the space's members were not removed"));
    for (const auto& member : members.items) {
      events::v1::WorkspaceMemberRemoved message;
      message.set_user_id(member.user_id);
      const auto event = events::build_event_envelope(
          std::nullopt, p.organisation_id(), p.workspace_id(),
          events::Payload::of<events::PayloadKind::workspace_member_removed>(std::move(message)));
      RUK_CHECK(from_store(
          spaces.remove_member(p.organisation_id(), p.workspace_id(), member.user_id, std::span(&event, 1))));
    }
    previous = std::move(members.items);
  }
}

}  // namespace

SpaceResult<void> purge_workspace(const SpaceServices& services, const store::WorkspaceRecord& space) {
  Purge p{services, space};
  SpaceNeighbours& n = *services.neighbours;
  const std::string& org = space.organisation_id;
  const std::string& id = space.id;
  RUK_CHECK(check_not_shared_import(p));
  RUK_CHECK(n.unbind_space_channels(org, id, "workspace_deleted"));
  RUK_CHECK(n.refresh_app_instances(org, id, "workspace_deleted"));
  RUK_CHECK(purge_app_snapshots(p));
  RUK_CHECK(n.retire_space_flows(org, id));
  RUK_CHECK(purge_mounts(p));
  RUK_CHECK(purge_share_spaces(p));
  RUK_CHECK(revoke_share_links(p));
  RUK_CHECK(purge_asks(p));
  RUK_CHECK(purge_conversations(p));
  RUK_CHECK(purge_channels(p));
  RUK_CHECK(purge_files(p));
  RUK_CHECK(n.purge_collections(org, id));
  RUK_CHECK(n.purge_space_connections(org, id));
  RUK_CHECK(n.purge_connection_values(org, id));
  RUK_CHECK(n.purge_github_webhooks(org, id));
  RUK_CHECK(n.retire_space_environments(org, id));
  RUK_CHECK(n.purge_workspace_sandbox(org, id));
  RUK_CHECK(purge_app_secrets(p));
  RUK_CHECK(n.purge_workspace_packages(org, id));
  RUK_CHECK(from_store(services.stores.people_store->purge_workspace_profiles(org, id)));
  RUK_CHECK(n.delete_space_code_runs(org, id));
  RUK_CHECK(purge_run_blobs(p));
  if (p.still_answering > 0) {
    return fail(SpaceError::internal(std::to_string(p.still_answering) + " conversations of space " + id +
                                     " were still answering"));
  }
  RUK_CHECK(purge_space_identity(p));
  return remove_all_members(p);
}

}  // namespace ruk::domain
