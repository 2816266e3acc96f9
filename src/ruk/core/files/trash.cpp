#include "ruk/core/files/trash.hpp"

#include "ruk/core/jobs/builtin_payloads.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/store/file_store.hpp"

namespace ruk::files {

namespace {

constexpr std::uint64_t kTrashWalkPage = 500;

Instant purge_time(Instant trashed_at, std::chrono::days retention) {
  return trashed_at.plus(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::seconds(retention)));
}

}  // namespace

store::TrashRecord new_trash_record(std::chrono::days retention, const std::string& organisation_id,
                                    const std::string& space_id, const std::string& entry_id, store::EntryKind kind,
                                    const std::string& name, const std::string& original_parent_id,
                                    const std::string& trashed_by, Instant now) {
  return store::TrashRecord{organisation_id, space_id, now, entry_id, kind, name, original_parent_id, trashed_by,
                            purge_time(now, retention)};
}

store::TrashRecord trash_record_of(const TrashItem& item, std::chrono::days retention, Instant now) {
  return std::visit(
      [&](const auto& record) {
        constexpr bool is_file = std::is_same_v<std::decay_t<decltype(record)>, store::FileRecord>;
        const Instant at = record.trashed_at.value_or(now);
        return store::TrashRecord{record.organisation_id,
                                  record.workspace_id,
                                  at,
                                  record.id,
                                  is_file ? store::EntryKind::kFile : store::EntryKind::kFolder,
                                  record.name,
                                  record.parent_id,
                                  record.trashed_by.value_or(std::string()),
                                  purge_time(at, retention)};
      },
      item);
}

FileResult<TrashItem> find_trash_item(const FileService& service, const std::string& organisation_id,
                                      const std::string& space_id, const std::string& entry_id) {
  auto file = RUK_TRY(from_store(service.files().get_file(organisation_id, space_id, entry_id)));
  if (file && file->status == store::FileStatus::kTrashed) return TrashItem(std::move(*file));
  auto folder = RUK_TRY(from_store(service.files().get_folder(organisation_id, space_id, entry_id)));
  if (folder && folder->status == store::FileStatus::kTrashed) return TrashItem(std::move(*folder));
  return fail(FileError::not_found("trash item"));
}

FileResult<std::vector<std::string>> list_space_trash_ids(const FileService& service,
                                                          const std::string& organisation_id,
                                                          const std::string& space_id) {
  std::vector<std::string> ids;
  std::optional<store::TrashPosition> after;
  for (;;) {
    auto page = RUK_TRY(from_store(service.files().list_trash(organisation_id, space_id, after, kTrashWalkPage)));
    if (page.empty()) return ids;
    for (const auto& row : page) ids.push_back(row.id);
    after = store::TrashPosition{page.back().trashed_at, page.back().id};
  }
}

FileResult<QueuedPurge> request_purge(const FileService& service, const std::string& organisation_id,
                                      const std::string& space_id, const std::optional<std::string>& entry_id) {
  if (!service.jobs)
    return fail(FileError::refusal(503, "jobs_unavailable", "background jobs are not available right now"));
  const jobs::PurgePayload payload{organisation_id, space_id, entry_id};
  jobs::EnqueueOptions options;
  options.organisation_id = organisation_id;
  auto queued = jobs::enqueue_job(*service.jobs, "file.purge", jobs::to_json(payload), options);
  if (!queued) {
    if (queued.error().store_error) return fail(FileError::from_store(*queued.error().store_error));
    return fail(FileError::internal(queued.error().message));
  }
  return QueuedPurge{queued->id, "file.purge"};
}

}  // namespace ruk::files
