// What callers do with a space's trash: read it page by page, bring an entry back into the folder
// it came from (or the top of the space, under a "(restored)" name on a clash), and queue the
// purge of one entry or of the whole trash. Safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ruk/core/files/caller.hpp"
#include "ruk/core/files/file_service.hpp"
#include "ruk/core/files/trash.hpp"
#include "ruk/core/files/views.hpp"
#include "ruk/core/store/file_store.hpp"

namespace ruk::files {

struct TrashPage {
  std::vector<TrashItemView> items;
  // The exact position of the page's last item, when more follow.
  std::optional<store::TrashPosition> next;
};

// Most recently trashed first, strictly after `after`; editors and admins only.
[[nodiscard]] FileResult<TrashPage> list_trash_page(const FileService& service, const Caller& caller,
                                                    const std::string& organisation_id, const std::string& space_id,
                                                    const std::optional<store::TrashPosition>& after,
                                                    std::uint32_t limit);

struct RestoredEntry {
  Entry entry;
  std::string restored_to_parent_id;
  bool renamed = false;
};

// The name an entry comes back under at the n-th try (0: its own; 1: "(restored)", then
// "(restored 2)" up to "(restored 19)"), put before the extension.
[[nodiscard]] std::string restore_candidate_name(const std::string& name, int attempt);

[[nodiscard]] FileResult<RestoredEntry> restore_from_trash(const FileService& service, const Caller& caller,
                                                           const std::string& organisation_id,
                                                           const std::string& space_id, const std::string& entry_id);

// Queues the purge of the trashed entry, or of the whole trash without one; space admins only.
[[nodiscard]] FileResult<QueuedPurge> purge_from_trash(const FileService& service, const Caller& caller,
                                                       const std::string& organisation_id, const std::string& space_id,
                                                       const std::optional<std::string>& entry_id);

}  // namespace ruk::files
