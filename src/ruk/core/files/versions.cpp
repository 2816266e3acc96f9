#include "ruk/core/files/versions.hpp"

#include <algorithm>

#include "ruk/base/ids.hpp"
#include "ruk/core/blob/blob_store.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/files/change_events.hpp"
#include "ruk/core/files/drive_writes.hpp"
#include "ruk/core/files/names.hpp"
#include "ruk/core/files/resolution.hpp"
#include "ruk/core/files/upload_blob.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/events/v1/spaces.pb.h"

namespace ruk::files {

namespace {

constexpr int kMaxVersionClaims = 3;
// Writes of the file record tried while only changes other than a new version move its revision.
constexpr int kMaxRecordWrites = 3;

FileError drop_box_forbidden() {
  return FileError::refusal(403, "drop_box_forbidden", "your space can only change what it created in this space");
}

FileError precondition_required() {
  return FileError::refusal(428, "precondition_required", "send If-Match with the version id this content is based on");
}

// The current version id of the stored file, for the answer of a write that lost a race.
std::string current_version_id_of(const FileService& service, const store::FileRecord& file) {
  auto stored = service.files().get_file(file.organisation_id, file.workspace_id, file.id);
  if (stored && *stored) return (*stored)->current_version_id;
  return file.current_version_id;
}

// The changes and events of one attempt at writing a new current version.
struct VersionWrite {
  std::vector<store::FileChange> changes;
  std::vector<store::OutboxEvent> events;
};

// What is known of the new version before its record is written: its claimed number and id, the
// blob it was stored under, and what its creation event tells.
struct NewVersion {
  std::int32_t number = 0;
  std::string id;
  std::string key;
  std::int64_t size_bytes = 0;
  std::string source;
};

// The new version's creation event, then the file's "updated" change events.
std::vector<store::OutboxEvent> new_version_events(const Caller& caller, const SpaceAccess& access,
                                                   const std::string& organisation_id, const std::string& space_id,
                                                   const std::string& file_id, const NewVersion& version) {
  events::v1::FileVersionCreated created;
  created.set_file_id(file_id);
  created.set_version_id(version.id);
  created.set_version(version.number);
  created.set_size_bytes(version.size_bytes);
  created.set_source(version.source);
  std::vector<store::OutboxEvent> out{events::build_event_envelope(
      caller.user_id(), organisation_id, space_id,
      events::Payload::of<events::PayloadKind::file_version_created>(std::move(created)))};
  for (auto& e : file_change_events(access, file_id, store::EntryKind::kFile, "updated", version.number))
    out.push_back(std::move(e));
  return out;
}

// Writes a new current version, the file record on condition of the revision read. Another change
// of the record that adds no version (a scan result marking a version clean, a rename) moves the
// revision too: the write then reads the file again and tries once more, while the version it
// started from is still the current one; only a newer version is a conflict. `build` makes each
// attempt's changes from the file as last read (`found`, updated here). A write that fails gives
// back the version number and drops the stored blob.
template <class Build>
FileResult<void> write_new_version(const FileService& service, const std::string& organisation_id,
                                   const std::string& space_id, const std::string& file_id, FileAndChain& found,
                                   const NewVersion& version, std::vector<store::OutboxEvent> events, Build build) {
  const std::string started_from = found.file.current_version_id;
  auto& files = service.files();
  for (int attempt = 1;; ++attempt) {
    const std::vector<store::FileChange> changes = build(found);
    auto applied = files.apply_file_change(changes, events);
    if (applied) return {};
    const bool changed_meanwhile = applied.error().is_conflict(store::StoreConflict::kFileChanged);
    if (changed_meanwhile && attempt < kMaxRecordWrites) {
      auto reloaded = require_file(service, organisation_id, space_id, file_id);
      if (reloaded && reloaded->file.current_version_id == started_from) {
        found = std::move(*reloaded);
        continue;
      }
    }
    (void)files.release_version(organisation_id, file_id, version.number, version.id);
    discard_uploaded_blob(service, version.key);
    if (changed_meanwhile) return fail(version_conflict_error(current_version_id_of(service, found.file)));
    return fail(FileError::from_store(std::move(applied.error())));
  }
}

}  // namespace

std::optional<std::string> expected_version_of_if_match(const std::optional<std::string>& if_match) {
  if (!if_match) return std::nullopt;
  std::string_view text = *if_match;
  if (text.starts_with("W/")) text.remove_prefix(2);
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  if (text.empty() || text == "*") return std::nullopt;
  return std::string(text);
}

FileResult<File> write_file_content(const FileService& service, const Caller& caller,
                                    const std::string& organisation_id, const std::string& space_id,
                                    const std::string& file_id, const std::optional<std::string>& if_match,
                                    std::optional<std::uint64_t> content_length,
                                    const std::optional<std::string>& declared_type, blob::ByteStream& body) {
  if (file_id.starts_with("ext."))
    return write_drive_file_content(service, caller, organisation_id, space_id, file_id, if_match, content_length, body);
  auto access = RUK_TRY(service.spaces->access_space(caller, organisation_id, space_id, ContentAccess::kWrite));
  if (!RUK_TRY(reachable_through_connections(service, access, file_id))) return fail(drop_box_forbidden());
  const auto expected = expected_version_of_if_match(if_match);
  if (!expected) return fail(precondition_required());
  auto found = RUK_TRY(require_file(service, organisation_id, space_id, file_id));
  if (*expected != found.file.current_version_id) return fail(version_conflict_error(found.file.current_version_id));
  auto slot = RUK_TRY(admit_upload_checks(service, caller.user_id(), content_length));
  return write_file_version(service, caller, access, file_id, expected, store::FileVersionSource::kSave,
                            content_length, declared_type, body);
}

FileResult<File> write_file_version(const FileService& service, const Caller& caller, const SpaceAccess& access,
                                    const std::string& file_id, const std::optional<std::string>& expected_version_id,
                                    store::FileVersionSource source, std::optional<std::uint64_t> content_length,
                                    const std::optional<std::string>& declared_type, blob::ByteStream& body) {
  const auto& organisation_id = access.space.organisation_id;
  const auto& space_id = access.space.id;
  auto& files = service.files();
  if (!RUK_TRY(reachable_through_connections(service, access, file_id))) return fail(drop_box_forbidden());
  auto found = RUK_TRY(require_file(service, organisation_id, space_id, file_id));
  if (expected_version_id && *expected_version_id != found.file.current_version_id)
    return fail(version_conflict_error(found.file.current_version_id));

  const std::string version_id = new_uuid_v7_string();
  const std::string key = version_blob_key(organisation_id, file_id, version_id);
  const auto stored = RUK_TRY(stream_upload_to_blob(service, organisation_id, key, found.file.name, content_length, body));

  std::int32_t base = found.file.current_version;
  std::int32_t number = 0;
  for (int attempts = 1;; ++attempts) {
    number = base + 1;
    // A store error here leaves the blob and its pending mark for the sweep.
    if (RUK_TRY(from_store(files.claim_version(organisation_id, file_id, number, version_id)))) break;
    auto reloaded = require_file(service, organisation_id, space_id, file_id);
    if (!reloaded) {
      discard_uploaded_blob(service, key);
      return fail(std::move(reloaded.error()));
    }
    found = std::move(*reloaded);
    if (expected_version_id || attempts >= kMaxVersionClaims) {
      discard_uploaded_blob(service, key);
      return fail(version_conflict_error(found.file.current_version_id));
    }
    base = std::max(found.file.current_version, number);
  }

  store::FileRecord updated;
  const Instant now = service.now();
  store::FileRecord numbered = found.file;  // the version record takes its number and id from here
  numbered.current_version = number;
  numbered.current_version_id = version_id;
  const auto version = new_file_version_record(numbered, stored, key, declared_type, source, caller.user_id(), now);
  const NewVersion written{number, version_id, key, static_cast<std::int64_t>(stored.size_bytes),
                           version_source_text(version)};
  service.flows->note_version_for_flows(organisation_id, file_id, version_id);
  RUK_CHECK(write_new_version(service, organisation_id, space_id, file_id, found, written,
                              new_version_events(caller, access, organisation_id, space_id, file_id, written),
                              [&](const FileAndChain& current) {
    updated = current.file;
    updated.current_version = number;
    updated.current_version_id = version_id;
    updated.size_bytes = static_cast<std::int64_t>(stored.size_bytes);
    updated.content_type = stored.content_type;
    updated.scan_status = store::ScanStatus::kScanning;
    updated.revision = current.file.revision + 1;
    updated.updated_at = now;
    updated.updated_by = caller.user_id();
    return std::vector<store::FileChange>{
        store::file_change::PutFile{updated, current.file.revision},
        store::file_change::PutVersion{version},
        store::file_change::PutEntry{listing_row_for_file(updated, updated.served_version.has_value())},
        store::file_change::PutPendingScan{pending_scan_for(updated, version)},
    };
  }));
  forget_pending_object(service, key);
  if (is_flow_file_name(updated.name)) service.flows->withdraw_flow_asks(organisation_id, space_id, file_id);
  return file_entry_view(updated, access.space.name, found.chain, access.rights);
}

FileResult<File> restore_file_version(const FileService& service, const Caller& caller,
                                      const std::string& organisation_id, const std::string& space_id,
                                      const std::string& file_id, std::int32_t version,
                                      const std::optional<std::string>& if_match) {
  // Files of connected drives keep their revisions at their provider; none is reachable here.
  if (file_id.starts_with("ext.")) return fail(FileError::not_found("file"));
  auto access = RUK_TRY(service.spaces->access_space(caller, organisation_id, space_id, ContentAccess::kWrite));
  if (!RUK_TRY(reachable_through_connections(service, access, file_id))) return fail(drop_box_forbidden());
  const auto expected = expected_version_of_if_match(if_match);
  if (!expected) return fail(precondition_required());
  auto found = RUK_TRY(require_file(service, organisation_id, space_id, file_id));
  if (*expected != found.file.current_version_id) return fail(version_conflict_error(found.file.current_version_id));
  auto& files = service.files();
  auto old = RUK_TRY(from_store(files.get_file_version(organisation_id, file_id, version)));
  if (!old) return fail(FileError::not_found("version"));
  if (old->scan_status != store::ScanStatus::kClean)
    return fail(FileError::refusal(409, "version_not_clean", "only versions without known malware can be restored"));

  const std::string version_id = new_uuid_v7_string();
  const std::int32_t number = found.file.current_version + 1;
  if (!RUK_TRY(from_store(files.claim_version(organisation_id, file_id, number, version_id)))) {
    auto reloaded = RUK_TRY(require_file(service, organisation_id, space_id, file_id));
    return fail(version_conflict_error(reloaded.file.current_version_id));
  }
  const std::string key = version_blob_key(organisation_id, file_id, version_id);
  const Instant now = service.now();
  if (auto pending = files.put_pending_object(store::PendingObject{key, organisation_id, now}); !pending) {
    (void)files.release_version(organisation_id, file_id, number, version_id);
    return fail(FileError::from_store(std::move(pending.error())));
  }
  if (auto copied = service.blobs->copy_blob(old->object_key, key); !copied) {
    // The pending mark stays for the sweep, which removes whatever part of the copy exists.
    (void)files.release_version(organisation_id, file_id, number, version_id);
    return fail(FileError::storage_unavailable(copied.error().detail));
  }

  store::FileVersionRecord restored = *old;
  restored.version = number;
  restored.id = version_id;
  restored.object_key = key;
  restored.declared_type.reset();
  restored.source = store::FileVersionSource::kRestore;
  restored.source_app.reset();
  restored.restored_from = old->version;
  restored.author_id = caller.user_id();
  restored.author_kind = store::AuthorKind::kUser;
  restored.scan_status = store::ScanStatus::kClean;
  restored.created_at = now;

  store::FileRecord updated;
  const NewVersion written{number, version_id, key, old->size_bytes, version_source_text(restored)};
  service.flows->note_version_for_flows(organisation_id, file_id, version_id);
  RUK_CHECK(write_new_version(service, organisation_id, space_id, file_id, found, written,
                              new_version_events(caller, access, organisation_id, space_id, file_id, written),
                              [&](const FileAndChain& current) {
    updated = current.file;
    updated.current_version = number;
    updated.current_version_id = version_id;
    updated.served_version = number;
    updated.served_version_id = version_id;
    updated.size_bytes = old->size_bytes;
    updated.content_type = old->content_type;
    updated.scan_status = store::ScanStatus::kClean;
    updated.revision = current.file.revision + 1;
    updated.updated_at = now;
    updated.updated_by = caller.user_id();
    return std::vector<store::FileChange>{
        store::file_change::PutFile{updated, current.file.revision},
        store::file_change::PutVersion{restored},
        store::file_change::ServeVersion{organisation_id, space_id, file_id, version_id, number},
        store::file_change::PutEntry{listing_row_for_file(updated, true)},
    };
  }));
  forget_pending_object(service, key);
  if (is_flow_file_name(updated.name)) service.flows->withdraw_flow_asks(organisation_id, space_id, file_id);
  File view = file_entry_view(updated, access.space.name, found.chain, access.rights);
  return view;
}

}  // namespace ruk::files
