// The file tree of a space: folders, files, versions, claims, trash, scans: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/job_store.hpp"
#include "ruk/core/store/records/file_change.hpp"
#include "ruk/core/store/records/listing_key.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/store_error.hpp"
#include "ruk/core/store/unsupported.hpp"

namespace ruk::store {

// A file of a space: (space id, file id).
struct SpaceFile {
  std::string workspace_id;
  std::string file_id;
  friend auto operator<=>(const SpaceFile&, const SpaceFile&) = default;
};

// Where a trash page continues: after the entry trashed at `trashed_at` with `id`.
struct TrashPosition {
  Instant trashed_at;
  std::string id;
  friend bool operator==(const TrashPosition&, const TrashPosition&) = default;
};

// A trash entry whose purge is due on `day`.
struct TrashDue {
  std::string organisation_id;
  std::string workspace_id;
  std::string id;
  CalendarDay day;
  EntryKind kind = EntryKind::kFile;
  friend bool operator==(const TrashDue&, const TrashDue&) = default;
};

// The store keeps no rule of the tree of its own: the file domain checks what it changes, the
// claims keep names and version numbers unique, and apply_file_change writes a batch whole.
class FileStore {
 public:
  virtual ~FileStore() = default;

  [[nodiscard]] virtual StoreResult<std::optional<FolderRecord>> get_folder(const std::string& /*organisation_id*/,
                                                                            const std::string& /*workspace_id*/,
                                                                            const std::string& /*folder_id*/) {
    return fail(unsupported_operation("get_folder"));
  }
  // In no defined order; trashed folders included.
  [[nodiscard]] virtual StoreResult<std::vector<std::string>> list_folder_ids(const std::string& /*organisation_id*/,
                                                                              const std::string& /*workspace_id*/) {
    return fail(unsupported_operation("list_folder_ids"));
  }
  [[nodiscard]] virtual StoreResult<std::vector<std::string>> list_file_ids(const std::string& /*organisation_id*/,
                                                                            const std::string& /*workspace_id*/) {
    return fail(unsupported_operation("list_file_ids"));
  }
  [[nodiscard]] virtual StoreResult<std::optional<FileRecord>> get_file(const std::string& /*organisation_id*/,
                                                                        const std::string& /*workspace_id*/,
                                                                        const std::string& /*file_id*/) {
    return fail(unsupported_operation("get_file"));
  }
  // One page of a folder's listing: folders, then files, each by name key and id, strictly after
  // `after`. A page shorter than the limit is the last.
  [[nodiscard]] virtual StoreResult<std::vector<EntryRow>> list_children(const std::string& /*organisation_id*/,
                                                                         const std::string& /*workspace_id*/,
                                                                         const std::string& /*parent_id*/,
                                                                         const std::optional<ListingKey>& /*after*/,
                                                                         std::uint64_t /*limit*/) {
    return fail(unsupported_operation("list_children"));
  }
  // Positions of the space's rows whose name key has a word starting with `query`, by name key
  // and id; `after` compares name key and id only.
  [[nodiscard]] virtual StoreResult<std::vector<ListingKey>> list_entry_keys(const std::string& /*organisation_id*/,
                                                                             const std::string& /*workspace_id*/,
                                                                             const std::string& /*query*/,
                                                                             const std::optional<ListingKey>& /*after*/,
                                                                             std::uint64_t /*limit*/) {
    return fail(unsupported_operation("list_entry_keys"));
  }
  // The organisation's app manifest files (name keys ending in ".ruk-app.toml"), each once, by
  // space then file id.
  [[nodiscard]] virtual StoreResult<std::vector<SpaceFile>> find_entries_by_suffix(
      const std::string& /*organisation_id*/, const std::optional<SpaceFile>& /*after*/, std::uint64_t /*limit*/) {
    return fail(unsupported_operation("find_entries_by_suffix"));
  }
  // Newest first, below `before` when given.
  [[nodiscard]] virtual StoreResult<std::vector<FileVersionRecord>> list_file_versions(
      const std::string& /*organisation_id*/, const std::string& /*file_id*/,
      const std::optional<std::int32_t>& /*before*/, std::uint64_t /*limit*/) {
    return fail(unsupported_operation("list_file_versions"));
  }
  [[nodiscard]] virtual StoreResult<std::optional<FileVersionRecord>> get_file_version(
      const std::string& /*organisation_id*/, const std::string& /*file_id*/, std::int32_t /*version*/) {
    return fail(unsupported_operation("get_file_version"));
  }
  [[nodiscard]] virtual StoreResult<void> put_search_text(const std::string& /*organisation_id*/,
                                                          const std::string& /*file_id*/,
                                                          const std::string& /*version_id*/,
                                                          const std::string& /*text*/) {
    return fail(unsupported_operation("put_search_text"));
  }
  [[nodiscard]] virtual StoreResult<std::optional<std::string>> get_search_text(const std::string& /*organisation_id*/,
                                                                                const std::string& /*file_id*/,
                                                                                const std::string& /*version_id*/) {
    return fail(unsupported_operation("get_search_text"));
  }
  // Without a version id, every text of the file.
  [[nodiscard]] virtual StoreResult<void> delete_search_text(const std::string& /*organisation_id*/,
                                                             const std::string& /*file_id*/,
                                                             const std::optional<std::string>& /*version_id*/) {
    return fail(unsupported_operation("delete_search_text"));
  }
  // Newest trashed first, then by id.
  [[nodiscard]] virtual StoreResult<std::vector<TrashRecord>> list_trash(const std::string& /*organisation_id*/,
                                                                         const std::string& /*workspace_id*/,
                                                                         const std::optional<TrashPosition>& /*after*/,
                                                                         std::uint64_t /*limit*/) {
    return fail(unsupported_operation("list_trash"));
  }
  // The entries whose purge_after falls on that UTC day.
  [[nodiscard]] virtual StoreResult<std::vector<TrashDue>> list_trash_due(const CalendarDay& /*day*/) {
    return fail(unsupported_operation("list_trash_due"));
  }
  [[nodiscard]] virtual StoreResult<std::vector<PendingScan>> list_pending_scans() {
    return fail(unsupported_operation("list_pending_scans"));
  }
  // None when the claim's entry holds the name afterwards, else the holder's (entry id, kind).
  [[nodiscard]] virtual StoreResult<std::optional<std::pair<std::string, EntryKind>>> claim_name(
      const NameClaim& /*claim*/) {
    return fail(unsupported_operation("claim_name"));
  }
  [[nodiscard]] virtual StoreResult<void> release_name(const NameClaim& /*claim*/) {
    return fail(unsupported_operation("release_name"));
  }
  // True when `version_id` holds the number afterwards; the first claimer keeps it.
  [[nodiscard]] virtual StoreResult<bool> claim_version(const std::string& /*organisation_id*/,
                                                        const std::string& /*file_id*/, std::int32_t /*version*/,
                                                        const std::string& /*version_id*/) {
    return fail(unsupported_operation("claim_version"));
  }
  [[nodiscard]] virtual StoreResult<void> release_version(const std::string& /*organisation_id*/,
                                                          const std::string& /*file_id*/, std::int32_t /*version*/,
                                                          const std::string& /*version_id*/) {
    return fail(unsupported_operation("release_version"));
  }
  // Applies the changes in order, then records the events, all in one atomic step.
  [[nodiscard]] virtual StoreResult<void> apply_file_change(std::span<const FileChange> /*changes*/,
                                                            std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("apply_file_change"));
  }
  [[nodiscard]] virtual StoreResult<void> put_pending_object(const PendingObject& /*object*/) {
    return fail(unsupported_operation("put_pending_object"));
  }
  [[nodiscard]] virtual StoreResult<void> delete_pending_object(const std::string& /*object_key*/) {
    return fail(unsupported_operation("delete_pending_object"));
  }
  // Created on that UTC day, by object key.
  [[nodiscard]] virtual StoreResult<std::vector<PendingObject>> list_pending_objects(const CalendarDay& /*day*/) {
    return fail(unsupported_operation("list_pending_objects"));
  }
};

}  // namespace ruk::store
