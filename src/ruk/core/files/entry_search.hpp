// Finding the folders and files of a space whose name, or a word of it, begins with a text. Hits
// in the trash, below a trashed folder, or out of a shared-items caller's reach are left out, so
// a page may hold fewer hits than asked while more follow. Reads only; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ruk/core/files/caller.hpp"
#include "ruk/core/files/file_service.hpp"
#include "ruk/core/files/views.hpp"

namespace ruk::files {

struct EntrySearchResult {
  Entry entry;
  std::vector<PathSegment> path;  // from the root down to the folder that holds the entry
};

struct EntrySearchResults {
  std::vector<EntrySearchResult> items;
  std::optional<EntryPosition> next;
};

// `q` of 1 to 100 characters once trimmed (422 "validation_failed" on field "q" otherwise); only
// its first 32 characters, normalised as names are, are compared.
[[nodiscard]] FileResult<EntrySearchResults> search_entries(const FileService& service, const Caller& caller,
                                                            const std::string& organisation_id,
                                                            const std::string& space_id, const std::string& q,
                                                            const std::optional<EntryPosition>& after,
                                                            std::uint32_t limit);

}  // namespace ruk::files
