#include "ruk/core/files/purge.hpp"

#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/blob/blob_store.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/files/names.hpp"
#include "ruk/core/files/trash.hpp"
#include "ruk/core/files/views.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/events/v1/spaces.pb.h"

namespace ruk::files {

namespace {

constexpr std::uint64_t kFolderPage = 200;

// A whole group of a file's objects: refuses a prefix that is empty or does not end a segment,
// which would reach other files' objects.
FileResult<void> purge_prefix(const FileService& service, const std::string& prefix) {
  if (prefix.empty() || !prefix.ends_with('/'))
    return fail(FileError::internal(fmt::format("refusing to purge the blob prefix \"{}\"", prefix)));
  auto purged = service.blobs->purge_blob_prefix(prefix);
  if (!purged) return fail(FileError::internal(fmt::format("deleting {}: {}", prefix, purged.error().text())));
  return {};
}

FileResult<void> delete_version_blob(const FileService& service, const std::string& key) {
  auto deleted = service.blobs->delete_blob(key);
  if (!deleted && deleted.error().kind != blob::BlobError::Kind::kNotFound)
    return fail(FileError::internal("deleting a version object: " + deleted.error().text()));
  return {};
}

}  // namespace

std::string_view purge_reason_text(PurgeReason reason) {
  switch (reason) {
    case PurgeReason::kRetention:
      return "retention";
    case PurgeReason::kManual:
      return "manual";
    case PurgeReason::kWorkspaceDeleted:
      break;
  }
  return "workspace_deleted";
}

FileResult<void> purge_file(const FileService& service, const store::FileRecord& file, const store::FileChange& leading,
                            PurgeReason reason, PurgeCounts& counts) {
  auto& files = service.files();
  const auto& org = file.organisation_id;
  const auto versions = RUK_TRY(from_store(
      files.list_file_versions(org, file.id, std::nullopt, std::numeric_limits<std::int64_t>::max())));
  const std::string versions_prefix = fmt::format("orgs/{}/files/{}/", org, file.id);
  const std::string quarantine_prefix = fmt::format("quarantine/orgs/{}/{}/", org, file.id);
  std::uint64_t bytes = 0;
  for (const auto& version : versions) {
    bytes += static_cast<std::uint64_t>(std::max<std::int64_t>(0, version.size_bytes));
    if (reason == PurgeReason::kWorkspaceDeleted &&
        (version.object_key.starts_with(versions_prefix) || version.object_key.starts_with(quarantine_prefix)))
      continue;  // the prefixes below take these
    // One version's object is one key: deleted alone, never as a prefix that could reach others.
    RUK_CHECK(delete_version_blob(service, version.object_key));
  }
  if (reason == PurgeReason::kWorkspaceDeleted) {
    RUK_CHECK(purge_prefix(service, versions_prefix));
    RUK_CHECK(purge_prefix(service, quarantine_prefix));
  }
  RUK_CHECK(from_store(files.delete_search_text(org, file.id, std::nullopt)));
  RUK_CHECK(service.flows->forget_file_flows(org, file.id));
  if (is_flow_file_name(file.name)) RUK_CHECK(service.flows->forget_flow_file(org, file.workspace_id, file.id));

  events::v1::FilePurged purged;
  purged.set_file_id(file.id);
  purged.set_reason(std::string(purge_reason_text(reason)));
  purged.set_bytes(static_cast<std::int64_t>(bytes));
  purged.set_version_count(static_cast<std::int32_t>(versions.size()));
  const store::OutboxEvent events[] = {events::build_event_envelope(
      std::nullopt, org, file.workspace_id, events::Payload::of<events::PayloadKind::file_purged>(std::move(purged)))};
  std::vector<store::FileChange> changes{store::file_change::DeleteFile{org, file.workspace_id, file.id}};
  for (const auto& version : versions)
    if (version.scan_status == store::ScanStatus::kScanning)
      changes.push_back(store::file_change::DeletePendingScan{version.id});
  changes.push_back(leading);
  RUK_CHECK(from_store(files.apply_file_change(changes, events)));
  RUK_CHECK(from_store(files.delete_search_text(org, file.id, std::nullopt)));
  if (file.status != store::FileStatus::kTrashed) (void)files.release_name(file_name_claim(file));
  counts.files += 1;
  counts.bytes += bytes;
  return {};
}

FileResult<void> purge_folder(const FileService& service, const store::FolderRecord& folder,
                              const store::FileChange& leading, PurgeReason reason, PurgeCounts& counts) {
  auto& files = service.files();
  const auto& org = folder.organisation_id;
  const auto& space = folder.workspace_id;
  const PurgeCounts before = counts;
  for (;;) {
    auto rows = RUK_TRY(from_store(files.list_children(org, space, folder.id, std::nullopt, kFolderPage)));
    if (rows.empty()) break;
    for (const auto& row : rows) {
      const store::FileChange remove_row = store::file_change::DeleteEntry{row};
      if (row.kind == store::EntryKind::kFile) {
        if (auto file = RUK_TRY(from_store(files.get_file(org, space, row.id)))) {
          RUK_CHECK(purge_file(service, *file, remove_row, reason, counts));
          continue;
        }
      } else if (auto sub = RUK_TRY(from_store(files.get_folder(org, space, row.id)))) {
        RUK_CHECK(purge_folder(service, *sub, remove_row, reason, counts));
        continue;
      }
      // A stale row without its record: removed so it does not come back.
      RUK_CHECK(from_store(files.apply_file_change(std::span(&remove_row, 1), {})));
    }
  }
  events::v1::FolderPurged purged;
  purged.set_folder_id(folder.id);
  purged.set_file_count(static_cast<std::int64_t>(counts.files - before.files));
  purged.set_bytes(static_cast<std::int64_t>(counts.bytes - before.bytes));
  const store::OutboxEvent events[] = {events::build_event_envelope(
      std::nullopt, org, space, events::Payload::of<events::PayloadKind::folder_purged>(std::move(purged)))};
  const std::vector<store::FileChange> changes{store::file_change::DeleteFolder{org, space, folder.id}, leading};
  RUK_CHECK(from_store(files.apply_file_change(changes, events)));
  if (folder.status != store::FileStatus::kTrashed) (void)files.release_name(name_lookup_key(folder));
  counts.folders += 1;
  return {};
}

FileResult<PurgeCounts> purge_trash_item(const FileService& service, const std::string& organisation_id,
                                         const std::string& space_id, const std::string& entry_id, PurgeReason reason) {
  auto item = find_trash_item(service, organisation_id, space_id, entry_id);
  if (!item) {
    if (item.error().is_not_found()) return PurgeCounts{};
    return fail(std::move(item.error()));
  }
  const auto row = trash_record_of(*item, service.limits.trash_retention, service.now());
  const store::FileChange leading = store::file_change::DeleteTrash{row.organisation_id, row.workspace_id, row.id};
  PurgeCounts counts;
  if (const auto* file = std::get_if<store::FileRecord>(&*item)) {
    RUK_CHECK(purge_file(service, *file, leading, reason, counts));
  } else {
    RUK_CHECK(purge_folder(service, std::get<store::FolderRecord>(*item), leading, reason, counts));
  }
  return counts;
}

namespace {

// The trash of a space page by page: a page continues after the position "<nanos>:<id>" of the
// previous page's last row, which stays valid while the rows before it are purged.
class FileTrashPurging final : public jobs::TrashPurging {
 public:
  explicit FileTrashPurging(std::shared_ptr<const FileService> service) : service_(std::move(service)) {}

  Result<jobs::TrashPage, std::string> list_trash(const std::string& organisation_id, const std::string& workspace_id,
                                                  const std::optional<std::string>& after,
                                                  std::uint32_t limit) override {
    std::optional<store::TrashPosition> position;
    if (after) {
      const auto colon = after->find(':');
      std::int64_t nanos = 0;
      if (colon == std::string::npos ||
          std::from_chars(after->data(), after->data() + colon, nanos).ec != std::errc())
        return fail(std::string("invalid trash position"));
      position = store::TrashPosition{Instant::from_unix_nanos(nanos), after->substr(colon + 1)};
    }
    auto rows = service_->files().list_trash(organisation_id, workspace_id, position, limit);
    if (!rows) return fail(rows.error().message());
    jobs::TrashPage page;
    for (const auto& row : *rows) page.entry_ids.push_back(row.id);
    if (!rows->empty() && rows->size() >= limit)
      page.next_after = fmt::format("{}:{}", rows->back().trashed_at.unix_nanos(), rows->back().id);
    return page;
  }

  Result<jobs::PurgedCounts, std::string> purge_trash_entry(const std::string& organisation_id,
                                                            const std::string& workspace_id,
                                                            const std::string& entry_id) override {
    auto counts = purge_trash_item(*service_, organisation_id, workspace_id, entry_id, PurgeReason::kManual);
    if (!counts) return fail(counts.error().text());
    return jobs::PurgedCounts{counts->files, counts->folders, counts->bytes};
  }

 private:
  std::shared_ptr<const FileService> service_;
};

}  // namespace

std::shared_ptr<jobs::TrashPurging> trash_purging(std::shared_ptr<const FileService> service) {
  return std::make_shared<FileTrashPurging>(std::move(service));
}

}  // namespace ruk::files
