#include "ruk/core/files/scan_results.hpp"

#include <fmt/format.h>

#include "ruk/core/blob/blob_store.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/files/views.hpp"
#include "ruk/core/images/image_dimensions.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/events/v1/spaces.pb.h"

namespace ruk::files {

namespace {

// Results of the same version applied while another writer changes the file: each attempt reads
// the records again.
constexpr int kMaxAttempts = 5;

FileResult<std::optional<store::ImageDimensions>> dimensions_of(const FileService& service,
                                                                const store::FileVersionRecord& version) {
  if (!images::is_dimension_image_type(version.content_type)) return std::optional<store::ImageDimensions>();
  auto read = service.blobs->get_blob_range(version.object_key, blob::ByteRange{0, images::kDimensionPrefixBytes - 1});
  if (!read) {
    if (read.error().kind == blob::BlobError::Kind::kNotFound) return std::optional<store::ImageDimensions>();
    return fail(FileError::storage_unavailable(read.error().text()));
  }
  auto prefix = blob::read_blob_prefix(*read->body, images::kDimensionPrefixBytes);
  if (!prefix) return fail(FileError::storage_unavailable(prefix.error()));
  return images::read_image_dimensions(*prefix);
}

FileResult<std::string> quarantine(const FileService& service, const store::FileVersionRecord& version,
                                   const std::string& organisation_id) {
  const std::string key = quarantine_key(organisation_id, version.file_id, version.id);
  if (version.object_key == key) return key;
  auto copied = service.blobs->copy_blob(version.object_key, key);
  if (!copied && copied.error().kind != blob::BlobError::Kind::kNotFound)
    return fail(FileError::storage_unavailable(copied.error().text()));
  if (auto deleted = service.blobs->delete_blob(version.object_key); !deleted)
    return fail(FileError::storage_unavailable(deleted.error().text()));
  return key;
}

// The e-mail that tells the uploader their file was quarantined, when there is someone to tell.
FileResult<std::optional<store::OutboxEvent>> quarantine_email(const FileService& service,
                                                               const std::string& organisation_id,
                                                               const std::string& space_id,
                                                               const store::FileRecord& file,
                                                               const store::FileVersionRecord& version,
                                                               const std::string& signature) {
  using None = std::optional<store::OutboxEvent>;
  if (version.author_kind != store::AuthorKind::kUser || !service.email) return None();
  auto user = RUK_TRY(from_store(service.stores.user_store->get_user(organisation_id, version.author_id)));
  if (!user || user->status == store::UserStatus::kDeactivated) return None();
  auto organisation = RUK_TRY(from_store(service.stores.organisation_store->get_organisation(organisation_id)));
  if (!organisation) return None();
  auto space = RUK_TRY(service.spaces->live_space(organisation_id, space_id));
  if (!space) return None();
  EmailRequest request;
  request.template_name = "file-quarantined";
  request.to = user->email;
  request.recipient_name = user->display_name;
  if (user->locale) {
    request.locale = user->locale;
  } else if (organisation->default_locale) {
    request.locale = std::string(store::to_text(*organisation->default_locale));
  }
  request.organisation_id = organisation_id;
  request.vars = {{"file_name", file.name},
                  {"workspace_name", space->name},
                  {"signature", signature},
                  {"workspace_url", fmt::format("{}/organisations/{}/spaces/{}", service.settings.public_origin,
                                                space->organisation_id, space->id)}};
  request.dates = {{"uploaded_at", version.created_at}};
  return None(RUK_TRY(service.email->request_email(request, std::nullopt)));
}

// One attempt; a conflict of the file's revision comes back as the store's conflict.
FileResult<void> apply_once(const FileService& service, const std::string& organisation_id,
                            const std::string& space_id, const std::string& file_id, std::int32_t number,
                            const ScanOutcome& outcome) {
  auto& files = service.files();
  auto version = RUK_TRY(from_store(files.get_file_version(organisation_id, file_id, number)));
  if (!version || version->scan_status != store::ScanStatus::kScanning) return {};
  auto file = RUK_TRY(from_store(files.get_file(organisation_id, space_id, file_id)));
  if (!file) return {};

  version->scanned_at = service.now();
  version->engine_version = outcome.engine;
  std::vector<store::OutboxEvent> events;
  auto scope = [&](events::Payload payload) {
    return events::build_event_envelope(std::nullopt, organisation_id, space_id, std::move(payload));
  };
  store::ScanStatus status = store::ScanStatus::kClean;
  if (std::holds_alternative<ScanClean>(outcome.verdict)) {
    version->dimensions = RUK_TRY(dimensions_of(service, *version));
    events::v1::FileVersionScanned scanned;
    scanned.set_file_id(file_id);
    scanned.set_version_id(version->id);
    scanned.set_scan_status("clean");
    scanned.set_engine_version(outcome.engine);
    events.push_back(scope(events::Payload::of<events::PayloadKind::file_version_scanned>(std::move(scanned))));
  } else if (const auto* infected = std::get_if<ScanInfected>(&outcome.verdict)) {
    version->object_key = RUK_TRY(quarantine(service, *version, organisation_id));
    version->scan_detail = infected->signature;
    events::v1::FileVersionQuarantined quarantined;
    quarantined.set_file_id(file_id);
    quarantined.set_version_id(version->id);
    quarantined.set_uploaded_by(version->author_id);
    quarantined.set_signature(infected->signature);
    events.push_back(scope(events::Payload::of<events::PayloadKind::file_version_quarantined>(std::move(quarantined))));
    if (auto email = RUK_TRY(quarantine_email(service, organisation_id, space_id, *file, *version, infected->signature)))
      events.push_back(std::move(*email));
    status = store::ScanStatus::kInfected;
  } else {
    version->scan_detail = std::get<ScanFailed>(outcome.verdict).detail;
    events::v1::FileVersionScanned scanned;
    scanned.set_file_id(file_id);
    scanned.set_version_id(version->id);
    scanned.set_scan_status("failed");
    scanned.set_engine_version(outcome.engine);
    events.push_back(scope(events::Payload::of<events::PayloadKind::file_version_scanned>(std::move(scanned))));
    status = store::ScanStatus::kFailed;
  }
  version->scan_status = status;

  const bool clean = status == store::ScanStatus::kClean;
  const bool had_served = file->served_version.has_value();
  const bool available = had_served || clean;
  const bool live = file->status == store::FileStatus::kActive;
  std::vector<store::FileChange> changes{store::file_change::PutVersion{*version},
                                         store::file_change::DeletePendingScan{version->id}};
  if (number == file->current_version) {
    store::FileRecord updated = *file;
    updated.scan_status = status;
    updated.revision = file->revision + 1;
    changes.push_back(store::file_change::PutFile{updated, file->revision});
    if (live) changes.push_back(store::file_change::PutEntry{listing_row_for_file(updated, available)});
  } else if (available != had_served && live) {
    changes.push_back(store::file_change::PutEntry{listing_row_for_file(*file, true)});
  }
  // A clean version becomes readable in the same write: the file serves its newest clean version.
  if (clean)
    changes.push_back(store::file_change::ServeVersion{organisation_id, space_id, file_id, version->id, number});
  return from_store(files.apply_file_change(changes, events));
}

}  // namespace

std::string quarantine_key(std::string_view organisation_id, std::string_view file_id, std::string_view version_id) {
  return fmt::format("quarantine/orgs/{}/{}/{}", organisation_id, file_id, version_id);
}

FileResult<void> apply_scan_result(const FileService& service, const std::string& organisation_id,
                                   const std::string& space_id, const std::string& file_id, std::int32_t version,
                                   const ScanOutcome& outcome) {
  for (int attempt = 1;; ++attempt) {
    auto applied = apply_once(service, organisation_id, space_id, file_id, version, outcome);
    if (applied || !applied.error().store || !applied.error().store->is_conflict(store::StoreConflict::kFileChanged) || attempt >= kMaxAttempts)
      return applied;
  }
}

}  // namespace ruk::files
