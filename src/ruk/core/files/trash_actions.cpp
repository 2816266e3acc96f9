#include "ruk/core/files/trash_actions.hpp"

#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/files/name_claims.hpp"
#include "ruk/core/files/names.hpp"
#include "ruk/core/files/resolution.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "ruk/events/v1/spaces.pb.h"

namespace ruk::files {

namespace {

constexpr int kRestoreNames = 20;

FileError role_forbids() {
  return FileError::refusal(403, "forbidden", "your role in this space doesn't allow this");
}

// The path to the folder an entry was in, or the root alone when that folder is gone.
std::vector<PathSegment> original_path(const FileService& service, const SpaceAccess& access,
                                       const std::string& parent_id) {
  auto chain = require_folder(service, access.space.organisation_id, access.space.id, parent_id);
  return folder_breadcrumbs(access.space.name, chain ? std::span<const store::FolderRecord>(*chain)
                                                     : std::span<const store::FolderRecord>());
}

}  // namespace

FileResult<TrashPage> list_trash_page(const FileService& service, const Caller& caller,
                                      const std::string& organisation_id, const std::string& space_id,
                                      const std::optional<store::TrashPosition>& after, std::uint32_t limit) {
  // The trash is for those who may change the space's files, and stays readable once it is archived.
  auto access = RUK_TRY(service.spaces->access_space(caller, organisation_id, space_id, ContentAccess::kRead));
  if (!access.rights.write) return fail(role_forbids());
  auto rows =
      RUK_TRY(from_store(service.files().list_trash(organisation_id, access.space.id, after, std::uint64_t{limit} + 1)));
  TrashPage page;
  if (rows.size() > limit) {
    rows.resize(limit);
    page.next = store::TrashPosition{rows.back().trashed_at, rows.back().id};
  }
  for (auto& row : rows) {
    auto path = original_path(service, access, row.original_parent_id);
    page.items.push_back(TrashItemView{std::move(row), std::move(path)});
  }
  return page;
}

std::string restore_candidate_name(const std::string& name, int attempt) {
  if (attempt == 0) return name;
  return numbered_name(name, attempt == 1 ? std::string("restored") : "restored " + std::to_string(attempt));
}

FileResult<RestoredEntry> restore_from_trash(const FileService& service, const Caller& caller,
                                             const std::string& organisation_id, const std::string& space_id,
                                             const std::string& entry_id) {
  // Writing access also refuses an archived space.
  auto access = RUK_TRY(service.spaces->access_space(caller, organisation_id, space_id, ContentAccess::kWrite));
  auto item = RUK_TRY(find_trash_item(service, organisation_id, access.space.id, entry_id));
  const bool is_file = std::holds_alternative<store::FileRecord>(item);
  const auto [name, from_parent] = std::visit([](const auto& r) { return std::pair(r.name, r.parent_id); }, item);
  const std::string target =
      require_folder(service, organisation_id, access.space.id, from_parent) ? from_parent : std::string("root");
  const auto kind = is_file ? store::EntryKind::kFile : store::EntryKind::kFolder;

  std::optional<NameClaimHold> hold;
  std::string restored_name;
  std::string holder;
  for (int attempt = 0; attempt < kRestoreNames && !hold; ++attempt) {
    restored_name = restore_candidate_name(name, attempt);
    auto outcome = RUK_TRY(try_claim_name(
        service, store::NameClaim{organisation_id, access.space.id, target, name_key_of(restored_name), entry_id, kind}));
    if (outcome.holder) holder = outcome.holder->first;
    hold = std::move(outcome.hold);
  }
  if (!hold) return fail(name_taken_error(holder));

  const Instant now = service.now();
  store::EntryRow row;
  std::vector<store::FileChange> changes;
  std::vector<store::OutboxEvent> events;
  if (is_file) {
    auto file = std::get<store::FileRecord>(std::move(item));
    const std::int64_t seen = file.revision;
    file.status = store::FileStatus::kActive;
    file.parent_id = target;
    file.name = restored_name;
    file.revision += 1;
    file.updated_at = now;
    file.trashed_at.reset();
    file.trashed_by.reset();
    file.updated_by = caller.user_id();
    row = listing_row_for_file(file, file.served_version.has_value());
    events::v1::FileRestored restored;
    restored.set_file_id(entry_id);
    restored.set_to_parent_id(target);
    events.push_back(events::build_event_envelope(
        caller.user_id(), organisation_id, access.space.id,
        events::Payload::of<events::PayloadKind::file_restored>(std::move(restored))));
    changes.emplace_back(store::file_change::PutFile{std::move(file), seen});
  } else {
    auto folder = std::get<store::FolderRecord>(std::move(item));
    folder.status = store::FileStatus::kActive;
    folder.parent_id = target;
    folder.name = restored_name;
    folder.revision += 1;
    folder.updated_at = now;
    folder.trashed_at.reset();
    folder.trashed_by.reset();
    row = listing_row_for_folder(folder);
    events::v1::FolderRestored restored;
    restored.set_folder_id(entry_id);
    restored.set_to_parent_id(target);
    events.push_back(events::build_event_envelope(
        caller.user_id(), organisation_id, access.space.id,
        events::Payload::of<events::PayloadKind::folder_restored>(std::move(restored))));
    changes.emplace_back(store::file_change::PutFolder{std::move(folder)});
  }
  changes.emplace_back(store::file_change::PutEntry{row});
  changes.emplace_back(store::file_change::DeleteTrash{organisation_id, access.space.id, entry_id});
  RUK_CHECK(from_store(service.files().apply_file_change(changes, events)));
  hold->keep();
  return RestoredEntry{entry_from_listing_row(row), target, restored_name != name};
}

FileResult<QueuedPurge> purge_from_trash(const FileService& service, const Caller& caller,
                                         const std::string& organisation_id, const std::string& space_id,
                                         const std::optional<std::string>& entry_id) {
  auto access = RUK_TRY(service.spaces->access_space(caller, organisation_id, space_id, ContentAccess::kWrite));
  // Deleting for good is for the space's own admins, never for a reach through a connection.
  auto member = RUK_TRY(from_store(service.stores.workspace_store->get_member(organisation_id, access.space.id,
                                                                              caller.user_id())));
  if (!member || member->workspace_role != store::WorkspaceRole::kAdmin) return fail(role_forbids());
  if (entry_id) (void)RUK_TRY(find_trash_item(service, organisation_id, access.space.id, *entry_id));
  return request_purge(service, organisation_id, access.space.id, entry_id);
}

}  // namespace ruk::files
