#include "ruk/core/files/entry_changes.hpp"

#include <charconv>

#include <fmt/format.h>

#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/files/change_events.hpp"
#include "ruk/core/files/name_claims.hpp"
#include "ruk/core/files/names.hpp"
#include "ruk/core/files/resolution.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/events/v1/spaces.pb.h"

namespace ruk::files {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

FileError drop_box_forbidden() {
  return FileError::refusal(403, "drop_box_forbidden", "your space can only change what it created in this space");
}

// Access, the drop-box rule, the live file and the precondition, in this order.
struct ChangeableFile {
  SpaceAccess access;
  FileAndChain found;
};
FileResult<ChangeableFile> require_changeable_file(const FileService& service, const Caller& caller,
                                                   const std::string& organisation_id, const std::string& space_id,
                                                   const std::string& file_id,
                                                   const std::optional<std::string>& if_match) {
  auto access = RUK_TRY(service.spaces->access_space(caller, organisation_id, space_id, ContentAccess::kWrite));
  if (!RUK_TRY(reachable_through_connections(service, access, file_id))) return fail(drop_box_forbidden());
  auto found = RUK_TRY(require_file(service, organisation_id, space_id, file_id));
  if (!if_match_names_revision(if_match, found.file.revision)) {
    return fail(precondition_failed(CurrentEntry{file_entry_view(found.file, access.space.name, found.chain,
                                                                 access.rights)}));
  }
  return ChangeableFile{std::move(access), std::move(found)};
}

// The levels of folders below the folder, counted up to `limit`.
FileResult<std::size_t> subfolder_levels(const FileService& service, const store::FolderRecord& folder,
                                         std::size_t limit) {
  constexpr std::uint64_t kPage = 500;
  std::vector<std::string> level{folder.id};
  std::size_t levels = 0;
  while (levels < limit) {
    std::vector<std::string> next;
    for (const auto& parent : level) {
      std::optional<store::ListingKey> after;
      for (bool more = true; more;) {
        auto rows = RUK_TRY(from_store(
            service.files().list_children(folder.organisation_id, folder.workspace_id, parent, after, kPage)));
        more = rows.size() == kPage;
        for (const auto& row : rows) {
          // Folders come first: the first file ends the folder's subfolders.
          if (row.kind != store::EntryKind::kFolder) {
            more = false;
            break;
          }
          next.push_back(row.id);
        }
        if (!rows.empty()) after = listing_row_position(rows.back());
      }
    }
    if (next.empty()) break;
    ++levels;
    level = std::move(next);
  }
  return levels;
}

// Access, the drop-box rule, the live folder and its chain, and the precondition, in this order.
struct ChangeableFolder {
  SpaceAccess access;
  std::vector<store::FolderRecord> chain;  // ends with the folder
};
FileResult<ChangeableFolder> require_changeable_folder(const FileService& service, const Caller& caller,
                                                       const std::string& organisation_id,
                                                       const std::string& space_id, const std::string& folder_id,
                                                       const std::optional<std::string>& if_match,
                                                       bool refuse_every_drop_box) {
  auto access = RUK_TRY(service.spaces->access_space(caller, organisation_id, space_id, ContentAccess::kWrite));
  if (refuse_every_drop_box ? shared_item_grants(access).has_value()
                            : !RUK_TRY(reachable_through_connections(service, access, folder_id)))
    return fail(drop_box_forbidden());
  if (folder_id == "root") return fail(FileError::not_found("folder"));
  auto chain = RUK_TRY(require_folder(service, organisation_id, space_id, folder_id));
  if (chain.empty()) return fail(FileError::not_found("folder"));
  if (!if_match_names_revision(if_match, chain.back().revision)) {
    return fail(precondition_failed(
        CurrentEntry{space_folder_view(chain.back(), access.space.name, chain, access.rights)}));
  }
  return ChangeableFolder{std::move(access), std::move(chain)};
}

// Claims the entry's new name where it differs from the one the entry holds; a change of letter
// case alone keeps the claim already held (none is returned). 409 "name_taken" when another entry
// holds the new name.
FileResult<std::optional<NameClaimHold>> claim_changed_name(const FileService& service, const store::NameClaim& held,
                                                            const store::NameClaim& wanted) {
  if (held.parent_id == wanted.parent_id && held.name_key == wanted.name_key) return std::optional<NameClaimHold>{};
  auto outcome = RUK_TRY(try_claim_name(service, wanted));
  if (outcome.holder) return fail(name_taken_error(outcome.holder->first));
  return std::move(outcome.hold);
}

}  // namespace

bool if_match_names_revision(const std::optional<std::string>& if_match, std::int64_t revision) {
  if (!if_match) return true;
  std::string_view text = trimmed(*if_match);
  if (text == "*") return true;
  if (text.starts_with("W/")) text.remove_prefix(2);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  if (!text.starts_with('r')) return false;
  text.remove_prefix(1);
  std::int64_t named = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), named);
  return ec == std::errc{} && end == text.data() + text.size() && !text.empty() && text.front() != '-' &&
         named == revision;
}

FileError precondition_failed(CurrentEntry current) {
  FileError error = FileError::refusal(412, "precondition_failed", "it was changed since you loaded it");
  error.current = std::make_shared<const CurrentEntry>(std::move(current));
  return error;
}

FileResult<File> update_file(const FileService& service, const Caller& caller, const std::string& organisation_id,
                             const std::string& space_id, const std::string& file_id, const EntryUpdate& update,
                             const std::optional<std::string>& if_match) {
  // Items of connected drives are changed by their connectors; none is reachable here.
  if (file_id.starts_with("ext.")) return fail(FileError::not_found("file"));
  RUK_CHECK(refuse_move_into_drive(service, organisation_id, space_id, update.parent_id));
  auto [access, found] = RUK_TRY(require_changeable_file(service, caller, organisation_id, space_id, file_id, if_match));
  const store::FileRecord& before = found.file;
  const std::string name = update.name ? RUK_TRY(validate_entry_name(*update.name)) : before.name;
  const std::string parent = update.parent_id.value_or(before.parent_id);
  auto chain = RUK_TRY(require_folder(service, organisation_id, space_id, parent));
  if (name == before.name && parent == before.parent_id)
    return file_entry_view(before, access.space.name, found.chain, access.rights);

  store::FileRecord after = before;
  after.name = name;
  after.parent_id = parent;
  after.revision = before.revision + 1;
  after.updated_at = service.now();
  after.updated_by = caller.user_id();

  const store::NameClaim old_claim = file_name_claim(before);
  const store::NameClaim new_claim = file_name_claim(after);
  std::optional<NameClaimHold> hold = RUK_TRY(claim_changed_name(service, old_claim, new_claim));

  std::vector<store::OutboxEvent> events;
  if (name != before.name) {
    events::v1::FileRenamed renamed;
    renamed.set_file_id(file_id);
    renamed.set_from_name(before.name);
    renamed.set_to_name(name);
    events.push_back(events::build_event_envelope(
        caller.user_id(), organisation_id, space_id,
        events::Payload::of<events::PayloadKind::file_renamed>(std::move(renamed))));
  }
  if (parent != before.parent_id) {
    events::v1::FileMoved moved;
    moved.set_file_id(file_id);
    moved.set_from_parent_id(before.parent_id);
    moved.set_to_parent_id(parent);
    events.push_back(events::build_event_envelope(
        caller.user_id(), organisation_id, space_id,
        events::Payload::of<events::PayloadKind::file_moved>(std::move(moved))));
  }
  const std::string_view change = parent != before.parent_id ? "moved" : "renamed";
  for (auto& e : file_change_events(access, file_id, store::EntryKind::kFile, change, after.current_version))
    events.push_back(std::move(e));

  const bool available = after.served_version.has_value();
  const std::vector<store::FileChange> changes{
      store::file_change::PutFile{after, before.revision},
      store::file_change::DeleteEntry{listing_row_for_file(before, available)},
      store::file_change::PutEntry{listing_row_for_file(after, available)},
  };
  RUK_CHECK(from_store(service.files().apply_file_change(changes, events)));
  if (hold) {
    hold->keep();
    (void)service.files().release_name(old_claim);
  }
  return file_entry_view(after, access.space.name, chain, access.rights);
}

FileResult<TrashItemView> trash_file_via_graph(const FileService& service, const Caller& caller,
                                               const std::string& organisation_id, const std::string& space_id,
                                               const std::string& file_id,
                                               const std::optional<std::string>& if_match) {
  if (file_id.starts_with("ext.")) return fail(FileError::not_found("file"));
  auto [access, found] = RUK_TRY(require_changeable_file(service, caller, organisation_id, space_id, file_id, if_match));
  const store::FileRecord& before = found.file;
  const Instant now = service.now();
  store::FileRecord after = before;
  after.status = store::FileStatus::kTrashed;
  after.trashed_at = now;
  after.trashed_by = caller.user_id();
  after.revision = before.revision + 1;
  after.updated_at = now;
  after.updated_by = caller.user_id();
  const store::TrashRecord record =
      new_trash_record(service.limits.trash_retention, organisation_id, space_id, file_id, store::EntryKind::kFile,
                       before.name, before.parent_id, caller.user_id(), now);

  events::v1::FileTrashed trashed;
  trashed.set_file_id(file_id);
  std::vector<store::OutboxEvent> events{events::build_event_envelope(
      caller.user_id(), organisation_id, space_id,
      events::Payload::of<events::PayloadKind::file_trashed>(std::move(trashed)))};
  for (auto& e : file_change_events(access, file_id, store::EntryKind::kFile, "trashed", after.current_version))
    events.push_back(std::move(e));
  const std::vector<store::FileChange> changes{
      store::file_change::PutFile{after, before.revision},
      store::file_change::DeleteEntry{listing_row_for_file(before, before.served_version.has_value())},
      store::file_change::PutTrash{record},
  };
  RUK_CHECK(from_store(service.files().apply_file_change(changes, events)));
  // A trashed file gives its name back; restoring it claims the name again.
  (void)service.files().release_name(file_name_claim(before));
  return TrashItemView{record, folder_breadcrumbs(access.space.name, found.chain)};
}

FileResult<Folder> update_folder(const FileService& service, const Caller& caller, const std::string& organisation_id,
                                 const std::string& space_id, const std::string& folder_id, const EntryUpdate& update,
                                 const std::optional<std::string>& if_match) {
  // Folders of connected drives are changed by their connectors; none is reachable here.
  if (folder_id.starts_with("ext.")) return fail(FileError::not_found("folder"));
  RUK_CHECK(refuse_move_into_drive(service, organisation_id, space_id, update.parent_id));
  auto [access, chain] =
      RUK_TRY(require_changeable_folder(service, caller, organisation_id, space_id, folder_id, if_match, false));
  const store::FolderRecord before = chain.back();
  const std::string name = update.name ? RUK_TRY(validate_entry_name(*update.name)) : before.name;
  const std::string parent = update.parent_id.value_or(before.parent_id);
  auto target_chain = RUK_TRY(require_folder(service, organisation_id, space_id, parent));
  const bool moves = parent != before.parent_id;
  if (moves) {
    for (const auto& f : target_chain) {
      if (f.id == folder_id)
        return fail(FileError::refusal(409, "move_into_descendant",
                                       "a folder can't move into itself or one of its subfolders"));
    }
    const std::size_t n = target_chain.size();
    const std::size_t room = n > kMaxFolderDepth ? 0 : kMaxFolderDepth - n;
    const std::size_t below = RUK_TRY(subfolder_levels(service, before, room));
    if (below + n + 1 > kMaxFolderDepth)
      return fail(FileError::refusal(422, "too_deep", fmt::format("folders nest at most {} levels deep", kMaxFolderDepth)));
  }
  if (name == before.name && !moves) return space_folder_view(before, access.space.name, chain, access.rights);

  store::FolderRecord after = before;
  after.name = name;
  after.parent_id = parent;
  after.revision = before.revision + 1;
  after.updated_at = service.now();

  const store::NameClaim old_claim = name_lookup_key(before);
  const store::NameClaim new_claim = name_lookup_key(after);
  std::optional<NameClaimHold> hold = RUK_TRY(claim_changed_name(service, old_claim, new_claim));

  std::vector<store::OutboxEvent> events;
  if (name != before.name) {
    events::v1::FolderRenamed renamed;
    renamed.set_folder_id(folder_id);
    renamed.set_from_name(before.name);
    renamed.set_to_name(name);
    events.push_back(events::build_event_envelope(
        caller.user_id(), organisation_id, space_id,
        events::Payload::of<events::PayloadKind::folder_renamed>(std::move(renamed))));
  }
  if (moves) {
    events::v1::FolderMoved moved;
    moved.set_folder_id(folder_id);
    moved.set_from_parent_id(before.parent_id);
    moved.set_to_parent_id(parent);
    events.push_back(events::build_event_envelope(
        caller.user_id(), organisation_id, space_id,
        events::Payload::of<events::PayloadKind::folder_moved>(std::move(moved))));
  }
  for (auto& e : file_change_events(access, folder_id, store::EntryKind::kFolder, moves ? "moved" : "renamed", 0))
    events.push_back(std::move(e));
  const std::vector<store::FileChange> changes{
      store::file_change::DeleteEntry{listing_row_for_folder(before)},
      store::file_change::PutFolder{after},
      store::file_change::PutEntry{listing_row_for_folder(after)},
  };
  RUK_CHECK(from_store(service.files().apply_file_change(changes, events)));
  if (hold) {
    hold->keep();
    (void)service.files().release_name(old_claim);
  }
  target_chain.push_back(after);
  return space_folder_view(after, access.space.name, target_chain, access.rights);
}

FileResult<TrashItemView> trash_folder(const FileService& service, const Caller& caller,
                                       const std::string& organisation_id, const std::string& space_id,
                                       const std::string& folder_id, const std::optional<std::string>& if_match) {
  if (folder_id.starts_with("ext.")) return fail(FileError::not_found("folder"));
  if (auto mount = RUK_TRY(service.drives->drive_mount_of(organisation_id, space_id, folder_id)))
    return fail(unsupported_by_source_error(mount->provider, "trashing the mount folder (unmount it instead)"));
  auto [access, chain] =
      RUK_TRY(require_changeable_folder(service, caller, organisation_id, space_id, folder_id, if_match, true));
  const store::FolderRecord before = chain.back();
  chain.pop_back();
  const Instant now = service.now();
  store::FolderRecord after = before;
  after.status = store::FileStatus::kTrashed;
  after.trashed_at = now;
  after.trashed_by = caller.user_id();
  after.revision = before.revision + 1;
  after.updated_at = now;
  const store::TrashRecord record =
      new_trash_record(service.limits.trash_retention, organisation_id, space_id, folder_id, store::EntryKind::kFolder,
                       before.name, before.parent_id, caller.user_id(), now);

  events::v1::FolderTrashed trashed;
  trashed.set_folder_id(folder_id);
  std::vector<store::OutboxEvent> events{events::build_event_envelope(
      caller.user_id(), organisation_id, space_id,
      events::Payload::of<events::PayloadKind::folder_trashed>(std::move(trashed)))};
  for (auto& e : file_change_events(access, folder_id, store::EntryKind::kFolder, "trashed", 0))
    events.push_back(std::move(e));
  const std::vector<store::FileChange> changes{
      store::file_change::PutFolder{after},
      store::file_change::DeleteEntry{listing_row_for_folder(before)},
      store::file_change::PutTrash{record},
  };
  RUK_CHECK(from_store(service.files().apply_file_change(changes, events)));
  // The trash has committed: a name claim left behind is repaired at start-up, not reported.
  (void)service.files().release_name(name_lookup_key(before));
  return TrashItemView{record, folder_breadcrumbs(access.space.name, chain)};
}

}  // namespace ruk::files
