// The memory store's file tree: folders, files, versions and folder listings, the name and
// version claims, the change batch, search texts, trash, pending scans and pending objects.
// Safe from any thread (the store's mutex); nothing here fails.
#pragma once

#include <memory>

#include "ruk/core/store/file_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"

namespace ruk::store::memory {

struct FileState;

class MemoryFileStore final : public FileStore {
 public:
  explicit MemoryFileStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<std::optional<FolderRecord>> get_folder(const std::string& organisation_id,
                                                      const std::string& workspace_id,
                                                      const std::string& folder_id) override;
  StoreResult<std::vector<std::string>> list_folder_ids(const std::string& organisation_id,
                                                        const std::string& workspace_id) override;
  StoreResult<std::vector<std::string>> list_file_ids(const std::string& organisation_id,
                                                      const std::string& workspace_id) override;
  StoreResult<std::optional<FileRecord>> get_file(const std::string& organisation_id, const std::string& workspace_id,
                                                  const std::string& file_id) override;
  StoreResult<std::vector<EntryRow>> list_children(const std::string& organisation_id, const std::string& workspace_id,
                                                   const std::string& parent_id, const std::optional<ListingKey>& after,
                                                   std::uint64_t limit) override;
  StoreResult<std::vector<ListingKey>> list_entry_keys(const std::string& organisation_id,
                                                       const std::string& workspace_id, const std::string& query,
                                                       const std::optional<ListingKey>& after,
                                                       std::uint64_t limit) override;
  StoreResult<std::vector<SpaceFile>> find_entries_by_suffix(const std::string& organisation_id,
                                                             const std::optional<SpaceFile>& after,
                                                             std::uint64_t limit) override;
  StoreResult<std::vector<FileVersionRecord>> list_file_versions(const std::string& organisation_id,
                                                                 const std::string& file_id,
                                                                 const std::optional<std::int32_t>& before,
                                                                 std::uint64_t limit) override;
  StoreResult<std::optional<FileVersionRecord>> get_file_version(const std::string& organisation_id,
                                                                 const std::string& file_id,
                                                                 std::int32_t version) override;
  StoreResult<void> put_search_text(const std::string& organisation_id, const std::string& file_id,
                                    const std::string& version_id, const std::string& text) override;
  StoreResult<std::optional<std::string>> get_search_text(const std::string& organisation_id,
                                                          const std::string& file_id,
                                                          const std::string& version_id) override;
  StoreResult<void> delete_search_text(const std::string& organisation_id, const std::string& file_id,
                                       const std::optional<std::string>& version_id) override;
  StoreResult<std::vector<TrashRecord>> list_trash(const std::string& organisation_id, const std::string& workspace_id,
                                                   const std::optional<TrashPosition>& after,
                                                   std::uint64_t limit) override;
  StoreResult<std::vector<TrashDue>> list_trash_due(const CalendarDay& day) override;
  StoreResult<std::vector<PendingScan>> list_pending_scans() override;
  StoreResult<std::optional<std::pair<std::string, EntryKind>>> claim_name(const NameClaim& claim) override;
  StoreResult<void> release_name(const NameClaim& claim) override;
  StoreResult<bool> claim_version(const std::string& organisation_id, const std::string& file_id,
                                  std::int32_t version, const std::string& version_id) override;
  StoreResult<void> release_version(const std::string& organisation_id, const std::string& file_id,
                                    std::int32_t version, const std::string& version_id) override;
  StoreResult<void> apply_file_change(std::span<const FileChange> changes,
                                      std::span<const OutboxEvent> events) override;
  StoreResult<void> put_pending_object(const PendingObject& object) override;
  StoreResult<void> delete_pending_object(const std::string& object_key) override;
  StoreResult<std::vector<PendingObject>> list_pending_objects(const CalendarDay& day) override;

 private:
  Area<FileState> state_;
};

}  // namespace ruk::store::memory
