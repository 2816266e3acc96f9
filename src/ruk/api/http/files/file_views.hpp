// The JSON forms of a space's file tree as the file routes answer them: a file, a folder, an entry
// of a listing and a page of a listing. Keys come out in the views' own fixed order (not sorted),
// the space under `space_id` and then `workspace_id`, and an absent value leaves its key out.
// Pure functions; safe from any thread.
#pragma once

#include <boost/json/object.hpp>

#include "ruk/core/files/trash.hpp"
#include "ruk/core/files/views.hpp"

namespace ruk::api::files {

[[nodiscard]] boost::json::object file_to_value(const ruk::files::File& file);
[[nodiscard]] boost::json::object folder_to_value(const ruk::files::Folder& folder);
[[nodiscard]] boost::json::object entry_to_value(const ruk::files::Entry& entry);
[[nodiscard]] boost::json::object entry_list_to_value(const ruk::files::EntryList& list);
[[nodiscard]] boost::json::object trash_item_to_value(const ruk::files::TrashItemView& item);

// The record ETag of a file or folder view: "r" and the revision, in double quotes.
[[nodiscard]] std::string revision_etag(std::uint64_t revision);

}  // namespace ruk::api::files
