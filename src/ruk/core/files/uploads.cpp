#include "ruk/core/files/uploads.hpp"

#include "ruk/base/ids.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/files/change_events.hpp"
#include "ruk/core/files/drive_writes.hpp"
#include "ruk/core/files/name_claims.hpp"
#include "ruk/core/files/names.hpp"
#include "ruk/core/files/resolution.hpp"
#include "ruk/core/files/upload_blob.hpp"
#include "ruk/core/files/versions.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/events/v1/spaces.pb.h"

namespace ruk::files {

namespace {

constexpr int kLastNumberedCandidate = 100;

FileError drop_box_conflict(const std::string& existing_id) {
  return FileError::refusal(409, "drop_box_conflict",
                            "something your space didn't create already has this name there; choose another name")
      .with_details(boost::json::object{{"existing_id", existing_id}});
}

}  // namespace

std::optional<OnConflict> on_conflict_from_text(std::string_view text) {
  if (text == "fail") return OnConflict::kFail;
  if (text == "new_version") return OnConflict::kNewVersion;
  if (text == "rename") return OnConflict::kRename;
  return std::nullopt;
}

FileResult<File> write_space_file(const FileService& service, const Caller& caller, const std::string& organisation_id,
                                  const std::string& space_id, const NewFile& upload, blob::ByteStream& body) {
  if (upload.parent_id) {
    if (auto mount = RUK_TRY(service.drives->drive_mount_of(organisation_id, space_id, *upload.parent_id)))
      return upload_into_drive_folder(service, caller, *mount, *upload.parent_id, upload, body);
  }
  auto access = RUK_TRY(service.spaces->access_space(caller, organisation_id, space_id, ContentAccess::kWrite));
  const std::string name = RUK_TRY(validate_entry_name(upload.name));
  const std::string parent_id = upload.parent_id.value_or("root");
  auto chain = RUK_TRY(require_folder(service, organisation_id, space_id, parent_id));
  auto slot = RUK_TRY(admit_upload_checks(service, caller.user_id(), upload.content_length));

  const std::string file_id = new_uuid_v7_string();
  const auto on_conflict = upload.on_conflict.value_or(OnConflict::kFail);
  std::string candidate = name;
  std::optional<NameClaimHold> hold;
  for (int counter = 1;;) {
    auto outcome = RUK_TRY(try_claim_name(service, store::NameClaim{organisation_id, space_id, parent_id,
                                                                    name_key_of(candidate), file_id,
                                                                    store::EntryKind::kFile}));
    if (outcome.hold) {
      hold = std::move(outcome.hold);
      break;
    }
    const auto& [holder_id, holder_kind] = *outcome.holder;
    if (!RUK_TRY(reachable_through_connections(service, access, holder_id))) return fail(drop_box_conflict(holder_id));
    if (on_conflict == OnConflict::kRename) {
      if (counter >= kLastNumberedCandidate) return fail(name_taken_error(holder_id));
      ++counter;
      candidate = numbered_name(name, std::to_string(counter));
      continue;
    }
    if (on_conflict == OnConflict::kNewVersion && holder_kind == store::EntryKind::kFile) {
      return write_file_version(service, caller, access, holder_id, std::nullopt, store::FileVersionSource::kUpload,
                                upload.content_length, upload.declared_type, body);
    }
    return fail(name_taken_error(holder_id));
  }

  const std::string version_id = new_uuid_v7_string();
  const std::string key = version_blob_key(organisation_id, file_id, version_id);
  const auto stored = RUK_TRY(stream_upload_to_blob(service, organisation_id, key, candidate, upload.content_length, body));

  const Instant now = service.now();
  store::FileRecord file;
  file.organisation_id = organisation_id;
  file.workspace_id = space_id;
  file.id = file_id;
  file.parent_id = parent_id;
  file.name = candidate;
  file.current_version = 1;
  file.current_version_id = version_id;
  file.size_bytes = static_cast<std::int64_t>(stored.size_bytes);
  file.content_type = stored.content_type;
  file.scan_status = store::ScanStatus::kScanning;
  file.revision = 1;
  file.created_by = caller.user_id();
  file.created_at = now;
  file.updated_at = now;
  file.updated_by = caller.user_id();
  const auto version = new_file_version_record(file, stored, key, upload.declared_type,
                                               store::FileVersionSource::kUpload, caller.user_id(), now);

  events::v1::FileCreated created;
  created.set_file_id(file_id);
  created.set_parent_id(parent_id);
  created.set_name(candidate);
  created.set_version_id(version_id);
  created.set_size_bytes(static_cast<std::int64_t>(stored.size_bytes));
  created.set_content_type(stored.content_type);
  std::vector<store::OutboxEvent> events{events::build_event_envelope(
      caller.user_id(), organisation_id, space_id,
      events::Payload::of<events::PayloadKind::file_created>(std::move(created)))};
  for (auto& e : file_change_events(access, file_id, store::EntryKind::kFile, "created", 1)) events.push_back(std::move(e));

  auto claimed = service.files().claim_version(organisation_id, file_id, 1, version_id);
  service.flows->note_version_for_flows(organisation_id, file_id, version_id);
  FileResult<void> written = [&]() -> FileResult<void> {
    if (!claimed) return fail(FileError::from_store(std::move(claimed.error())));
    // A version number of a file no one else knows yet is never lost; keep the claim for the
    // start-up repairs.
    if (!*claimed) return fail(FileError::internal("version 1 of a new file was held by another version"));
    std::vector<store::FileChange> changes{
        store::file_change::PutFile{file},
        store::file_change::PutVersion{version},
        store::file_change::PutEntry{listing_row_for_file(file, false)},
        store::file_change::PutPendingScan{pending_scan_for(file, version)},
    };
    if (auto through = connection_write_record(access, file_id, store::EntryKind::kFile, now))
      changes.push_back(store::file_change::PutConnectionWrite{std::move(*through)});
    return from_store(service.files().apply_file_change(changes, events));
  }();
  if (!written) {
    hold->release();
    discard_uploaded_blob(service, key);
    return fail(std::move(written.error()));
  }
  hold->keep();
  forget_pending_object(service, key);
  return file_entry_view(file, access.space.name, chain, access.rights);
}

}  // namespace ruk::files
