#include "ruk/core/files/folders.hpp"

#include <fmt/format.h>

#include "ruk/base/ids.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/files/change_events.hpp"
#include "ruk/core/files/drive_writes.hpp"
#include "ruk/core/files/name_claims.hpp"
#include "ruk/core/files/names.hpp"
#include "ruk/core/files/resolution.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/events/v1/spaces.pb.h"

namespace ruk::files {

FileResult<Folder> create_folder(const FileService& service, const Caller& caller, const std::string& organisation_id,
                                 const std::string& space_id, const std::optional<std::string>& parent_id,
                                 const std::string& raw_name) {
  if (parent_id) {
    if (auto mount = RUK_TRY(service.drives->drive_mount_of(organisation_id, space_id, *parent_id)))
      return create_drive_folder(service, caller, *mount, *parent_id, raw_name);
  }
  auto access = RUK_TRY(service.spaces->access_space(caller, organisation_id, space_id, ContentAccess::kWrite));
  const std::string name = RUK_TRY(validate_entry_name(raw_name));
  const std::string parent = parent_id.value_or("root");
  auto chain = RUK_TRY(require_folder(service, organisation_id, space_id, parent));
  if (chain.size() > kMaxFolderDepth - 1)
    return fail(FileError::refusal(422, "too_deep", fmt::format("folders nest at most {} levels deep", kMaxFolderDepth)));

  const Instant now = service.now();
  store::FolderRecord folder;
  folder.organisation_id = organisation_id;
  folder.workspace_id = space_id;
  folder.id = new_uuid_v7_string();
  folder.parent_id = parent;
  folder.name = name;
  folder.source = "ruk";
  folder.revision = 1;
  folder.created_by = caller.user_id();
  folder.created_at = now;
  folder.updated_at = now;

  auto outcome = RUK_TRY(try_claim_name(service, name_lookup_key(folder)));
  if (outcome.holder) {
    const auto& holder_id = outcome.holder->first;
    if (!RUK_TRY(reachable_through_connections(service, access, holder_id))) {
      return fail(FileError::refusal(409, "drop_box_conflict",
                                     "something your space didn't create already has this name there; choose another name")
                      .with_details(boost::json::object{{"existing_id", holder_id}}));
    }
    return fail(name_taken_error(holder_id));
  }

  events::v1::FolderCreated created;
  created.set_folder_id(folder.id);
  created.set_parent_id(parent);
  created.set_name(name);
  std::vector<store::OutboxEvent> events{events::build_event_envelope(
      caller.user_id(), organisation_id, space_id,
      events::Payload::of<events::PayloadKind::folder_created>(std::move(created)))};
  for (auto& e : file_change_events(access, folder.id, store::EntryKind::kFolder, "created", 0))
    events.push_back(std::move(e));
  std::vector<store::FileChange> changes{store::file_change::PutFolder{folder},
                                         store::file_change::PutEntry{listing_row_for_folder(folder)}};
  if (auto through = connection_write_record(access, folder.id, store::EntryKind::kFolder, now))
    changes.push_back(store::file_change::PutConnectionWrite{std::move(*through)});
  RUK_CHECK(from_store(service.files().apply_file_change(changes, events)));
  outcome.hold->keep();
  chain.push_back(folder);
  return space_folder_view(folder, access.space.name, chain, access.rights);
}

}  // namespace ruk::files
