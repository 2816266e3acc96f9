#include "ruk/core/files/drive_writes.hpp"

#include <set>

#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/files/names.hpp"
#include "ruk/core/files/upload_blob.hpp"
#include "ruk/core/files/uploads.hpp"
#include "ruk/core/files/versions.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/events/v1/spaces.pb.h"

namespace ruk::files {

namespace {

struct DriveTarget {
  MountContext context;
  DriveItem item;
};

FileResult<void> require_write_capability(const FileService& service, const DriveTarget& target) {
  if (!service.drives->drive_item_capabilities(target.context, target.item).write)
    return fail(unsupported_by_source_error(target.context.mount.provider, "write"));
  return {};
}

// The mount's space checked for writing before anything reaches the provider, then the item.
FileResult<DriveTarget> resolve_target(const FileService& service, const Caller& caller, const Mount& mount,
                                       const std::string& entry_id) {
  auto context = RUK_TRY(service.drives->check_mount_access(mount, caller, ContentAccess::kWrite));
  auto item = RUK_TRY(service.drives->lookup_drive_item(context, entry_id));
  return DriveTarget{std::move(context), std::move(item)};
}

FileResult<DriveTarget> resolve_folder_target(const FileService& service, const Caller& caller, const Mount& mount,
                                              const std::string& entry_id) {
  auto target = RUK_TRY(resolve_target(service, caller, mount, entry_id));
  if (!target.item.is_folder()) return fail(FileError::not_found("folder"));
  return target;
}

FileResult<void> record_entry_changed(const FileService& service, const MountContext& context, const DriveItem& item,
                                      std::string_view action) {
  events::v1::ConnectorEntryChanged changed;
  changed.set_mount_id(context.mount.id);
  changed.set_entry_id(item.entry_id);
  changed.set_operation(std::string(action));
  changed.set_content_tag(item.version_marker);
  const store::OutboxEvent events[] = {events::build_event_envelope(
      std::nullopt, context.mount.organisation_id, context.mount.workspace_id, events::Payload::of<events::PayloadKind::connector_entry_changed>(std::move(changed)))};
  return from_store(service.stores.outbox_store->append_outbox(events));
}

FileResult<std::set<std::string>> drive_folder_name_keys(const FileService& service, const DriveTarget& folder) {
  std::set<std::string> keys;
  std::optional<std::string> token;
  do {
    auto page = service.drives->list_drive_children(folder.context, folder.item, token);
    if (!page) return fail(connector_error_answer(page.error(), true));
    for (const auto& item : page->items) keys.insert(name_key_of(item.name));
    token = std::move(page->next_token);
  } while (token);
  return keys;
}

// The provider call of a file write, with the connectors' bookkeeping around it.
template <class Write>
FileResult<File> write_with_bookkeeping(const FileService& service, const DriveTarget& target, std::string_view action,
                                        Write&& write) {
  RUK_CHECK(service.drives->record_drive_write(target.context, target.item));
  auto written = write();
  if (!written) return fail(connector_error_answer(written.error(), true));
  RUK_CHECK(service.drives->record_drive_write(target.context, *written));
  RUK_CHECK(record_entry_changed(service, target.context, *written, action));
  return service.drives->drive_file_view(target.context, *written);
}

}  // namespace

FileResult<Folder> create_drive_folder(const FileService& service, const Caller& caller, const Mount& mount,
                                       const std::string& parent_entry_id, const std::string& raw_name) {
  auto parent = RUK_TRY(resolve_folder_target(service, caller, mount, parent_entry_id));
  RUK_CHECK(require_write_capability(service, parent));
  const std::string name = RUK_TRY(validate_entry_name(raw_name));
  auto created = service.drives->create_drive_folder(parent.context, parent.item, name);
  if (!created) return fail(connector_error_answer(created.error(), true));
  RUK_CHECK(record_entry_changed(service, parent.context, *created, "create_folder"));
  DriveItem folder = std::move(*created);
  folder.path = parent.item.path;
  folder.path.push_back(PathSegment{folder.entry_id, folder.name});
  return drive_folder_view(folder, parent.context, service.drives->drive_item_capabilities(parent.context, folder));
}

FileResult<File> upload_into_drive_folder(const FileService& service, const Caller& caller, const Mount& mount,
                                          const std::string& folder_entry_id, const NewFile& upload,
                                          blob::ByteStream& body) {
  auto folder = RUK_TRY(resolve_folder_target(service, caller, mount, folder_entry_id));
  RUK_CHECK(require_write_capability(service, folder));
  std::string name = RUK_TRY(validate_entry_name(upload.name));
  auto slot = RUK_TRY(admit_upload_checks(service, caller.user_id(), upload.content_length));
  const std::uint64_t length = upload.content_length.value_or(0);

  auto existing = service.drives->find_drive_entry(folder.context, folder.item, name);
  if (!existing) return fail(connector_error_answer(existing.error(), true));
  if (*existing) {
    const DriveItem& held = **existing;
    switch (upload.on_conflict.value_or(OnConflict::kFail)) {
      case OnConflict::kNewVersion:
        if (!held.is_folder()) {
          DriveTarget file{folder.context, held};
          RUK_CHECK(require_write_capability(service, file));
          return write_with_bookkeeping(service, file, "version", [&] {
            return service.drives->upload_drive_content(file.context, file.item, body, length);
          });
        }
        return fail(name_taken_error(held.entry_id));
      case OnConflict::kRename: {
        auto taken = RUK_TRY(drive_folder_name_keys(service, folder));
        auto free = first_free_numbered_name(name, taken);
        if (!free) return fail(FileError::refusal(409, "name_taken", "no free name was found for the upload"));
        name = std::move(*free);
        break;
      }
      case OnConflict::kFail:
        return fail(name_taken_error(held.entry_id));
    }
  }
  return write_with_bookkeeping(service, folder, "create_file", [&] {
    return service.drives->upload_drive_file(folder.context, folder.item, name, body, length);
  });
}

FileResult<File> write_drive_file_content(const FileService& service, const Caller& caller,
                                          const std::string& organisation_id, const std::string& space_id,
                                          const std::string& file_id, const std::optional<std::string>& if_match,
                                          std::optional<std::uint64_t> content_length, blob::ByteStream& body) {
  const auto expected = expected_version_of_if_match(if_match);
  if (!expected)
    return fail(FileError::refusal(428, "precondition_required",
                                   "send If-Match with the version id this content is based on"));
  auto mount = service.drives->drive_mount_of(organisation_id, space_id, file_id);
  if (!mount || !*mount) return fail(FileError::not_found("file"));
  auto target = RUK_TRY(resolve_target(service, caller, **mount, file_id));
  if (target.item.is_folder()) return fail(FileError::not_found("file"));
  RUK_CHECK(require_write_capability(service, target));
  if (*expected != target.item.version_marker) return fail(version_conflict_error(target.item.version_marker));
  auto slot = RUK_TRY(admit_upload_checks(service, caller.user_id(), content_length));
  return write_with_bookkeeping(service, target, "version", [&] {
    return service.drives->upload_drive_content(target.context, target.item, body, content_length.value_or(0));
  });
}

}  // namespace ruk::files
