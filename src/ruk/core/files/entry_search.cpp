#include "ruk/core/files/entry_search.hpp"

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/files/names.hpp"
#include "ruk/core/files/resolution.hpp"
#include "ruk/core/store/file_store.hpp"

namespace ruk::files {

namespace {

constexpr std::size_t kMaxQuery = 100;
constexpr std::size_t kComparedQuery = 32;

}  // namespace

FileResult<EntrySearchResults> search_entries(const FileService& service, const Caller& caller,
                                              const std::string& organisation_id, const std::string& space_id,
                                              const std::string& q, const std::optional<EntryPosition>& after,
                                              std::uint32_t limit) {
  auto access = RUK_TRY(service.spaces->access_space(caller, organisation_id, space_id, ContentAccess::kRead));
  const std::string_view text = trim_unicode_whitespace(q);
  const std::string message = "q must have 1-100 characters";
  if (text.empty()) return fail(FileError::validation("q", "required", message));
  if (count_code_points(text) > kMaxQuery)
    return fail(FileError::validation("q", "too_long", message).with_details(boost::json::object{{"max", kMaxQuery}}));
  const std::string query = first_code_points(name_key_of(text), kComparedQuery);

  auto& files = service.files();
  auto keys = RUK_TRY(from_store(files.list_entry_keys(organisation_id, access.space.id, query, after,
                                                       std::uint64_t{limit} + 1)));
  EntrySearchResults results;
  if (keys.size() > limit) {
    keys.resize(limit);
    results.next = keys.back();
  }
  for (const auto& key : keys) {
    // Search applies the reach rule of single-entry reads: a hit the caller could not open is left out.
    if (auto reach = ensure_reachable_or_not_found(service, access, key.id, "entry"); !reach) {
      if (reach.error().is_not_found()) continue;
      return fail(std::move(reach.error()));
    }
    std::optional<store::EntryRow> row;
    std::string parent;
    if (key.kind == store::EntryKind::kFolder) {
      auto folder = RUK_TRY(from_store(files.get_folder(organisation_id, access.space.id, key.id)));
      if (!folder || folder->status != store::FileStatus::kActive) continue;
      parent = folder->parent_id;
      row = listing_row_for_folder(*folder);
    } else {
      auto file = RUK_TRY(from_store(files.get_file(organisation_id, access.space.id, key.id)));
      if (!file || file->status != store::FileStatus::kActive) continue;
      parent = file->parent_id;
      row = listing_row_for_file(*file, file->served_version.has_value());
    }
    // Below a trashed folder the entry is out of sight until the folder comes back.
    auto chain = require_folder(service, organisation_id, access.space.id, parent);
    if (!chain) {
      if (chain.error().is_not_found()) continue;
      return fail(std::move(chain.error()));
    }
    results.items.push_back(EntrySearchResult{entry_from_listing_row(*row), folder_breadcrumbs(access.space.name, *chain)});
  }
  return results;
}

}  // namespace ruk::files
